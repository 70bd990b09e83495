/*
 * Checks that a record listing its keys can be archived, read back, copied and saved to a file
 * through the key-value methods of its base class alone. The test record maps each key to a field
 * in both directions; the archiver tests and the file tests both go through that mapping. File
 * operations also need a process-wide exception guard, which the fixture installs before each of
 * its tests and which the last test removes again. Nested records travel as variants, so the
 * record class has to be registered before an archive can rebuild it by class.
 */
#include "media/CodingBase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A record in the manner of the engine's records: scalars, a string, an object and a list.
class CodingBaseTestRecord : public CodingBase
{
public:
    // These initial values are visible behaviour: a key absent from an archive leaves its field as
    // it was constructed.
    QString name = QStringLiteral("untitled");
    double volume = 1.0;
    bool useFrame = true;
    std::shared_ptr<CodingBaseTestRecord> media;
    QVariantList items;

    QString className() const override { return QStringLiteral("CodingBaseTestRecord"); }
    QStringList allCoderKeys() const override
    {
        // Decides what is coded. A new field needs its key here and a branch in both valueForKey
        // and setValueForKey, or it is not carried through an archive.
        return {QStringLiteral("name"), QStringLiteral("volume"), QStringLiteral("useFrame"), QStringLiteral("media"),
                QStringLiteral("items")};
    }
    QVariant valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("name"))
            return name;
        if (key == QLatin1String("volume"))
            return volume;
        if (key == QLatin1String("useFrame"))
            return useFrame;
        // A shared pointer cannot go into a QVariant as it is for the coder, so it is wrapped here
        // and unwrapped in setValueForKey.
        if (key == QLatin1String("media"))
            return kv::objectVariant(media);
        if (key == QLatin1String("items"))
            return items;
        // Keys this class does not know go on to the base class, as they do in the setter.
        return CodingBase::valueForKey(key);
    }
    void setValueForKey(const QVariant &value, const QString &key) override
    {
        if (key == QLatin1String("name"))
            name = value.toString();
        else if (key == QLatin1String("volume"))
            volume = value.toDouble();
        else if (key == QLatin1String("useFrame"))
            useFrame = value.toBool();
        else if (key == QLatin1String("media"))
            media = kv::objectFromVariant<CodingBaseTestRecord>(value);
        else if (key == QLatin1String("items"))
            items = value.toList();
        else
            CodingBase::setValueForKey(value, key);
    }
};
KV_REGISTER_CODING_CLASS(CodingBaseTestRecord);

// The application normally installs the guard; here a plain one stands in.
class CodingBaseFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The guard runs the block and turns an exception into false. That is how a failed save or
        // load becomes a plain return value instead of leaving the test.
        CodingBase::setExceptionGuard([](const QString &, const std::function<void()> &block) {
            try {
                block();
                return true;
            } catch (const std::exception &) {
                return false;
            }
        });
    }
    QTemporaryDir dir;
};

std::shared_ptr<CodingBaseTestRecord> sample()
{
    auto r = std::make_shared<CodingBaseTestRecord>();
    r->name = QStringLiteral("Title 1");
    r->volume = 0.35;
    r->useFrame = false;
    r->media = std::make_shared<CodingBaseTestRecord>();
    r->media->name = QStringLiteral("clip");
    // The list refers to the same object as media, so the round trip can show whether identity
    // survives, beside a plain number.
    r->items = {kv::objectVariant(r->media), 3};
    return r;
}

} // namespace

TEST(CodingBase, CoderRoundTripKeepsScalarsAndObjects)
{
    const auto r = sample();
    const QByteArray data = kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(r));
    const auto back = kv::objectFromVariant<CodingBaseTestRecord>(kv::KeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, QStringLiteral("Title 1"));
    // Exact equality is meant: the double must come back bit for bit, not through a rounded text
    // form.
    EXPECT_EQ(back->volume, 0.35);
    EXPECT_FALSE(back->useFrame);
    ASSERT_TRUE(back->media);
    EXPECT_EQ(back->media->name, QStringLiteral("clip"));
    ASSERT_EQ(back->items.size(), 2);
    EXPECT_EQ(kv::objectFromVariant(back->items[0]), back->media); // one object, twice referred to
}

TEST(CodingBase, MissingKeysKeepInitialValuesAndPlainBaseCodesNothing)
{
    kv::KeyedArchiver archiver;
    // Only one of the five keys is written, as in an archive from a record with fewer fields.
    archiver.encodeObject(QStringLiteral("only the name"), QStringLiteral("name"));
    kv::KeyedUnarchiver unarchiver(archiver.finishEncoding());
    CodingBaseTestRecord r;
    ASSERT_TRUE(r.initWithCoder(unarchiver));
    EXPECT_EQ(r.name, QStringLiteral("only the name"));
    EXPECT_EQ(r.volume, 1.0);
    EXPECT_TRUE(r.useFrame);

    // The base class lists no keys, so its archive is valid but empty, and reading it back still
    // counts as success.
    CodingBase plain;
    kv::KeyedArchiver empty;
    plain.encodeWithCoder(empty);
    kv::KeyedUnarchiver emptyBack(empty.finishEncoding());
    EXPECT_FALSE(emptyBack.failed());
    EXPECT_TRUE(emptyBack.allKeys().isEmpty());
    EXPECT_TRUE(plain.initWithCoder(emptyBack));
}

TEST(CodingBase, CopyIsShallowAndOfTheSameClass)
{
    const auto r = sample();
    // The copy is typed as the base class; the cast succeeds only if copy() built the derived
    // class.
    const auto copy = std::dynamic_pointer_cast<CodingBaseTestRecord>(r->copy());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, r);
    EXPECT_EQ(copy->name, r->name);
    EXPECT_EQ(copy->volume, r->volume);
    EXPECT_EQ(copy->media, r->media); // shared, not copied
    // Changing the nested record through the copy is seen through the original, because both hold
    // the same pointer.
    copy->media->name = QStringLiteral("renamed");
    EXPECT_EQ(r->media->name, QStringLiteral("renamed"));
}

TEST_F(CodingBaseFiles, SaveAndLoadByKeys)
{
    const QString path = dir.filePath(QStringLiteral("new/folders/record"));
    ASSERT_TRUE(sample()->writeToFile(path, false)); // parents made, written atomically anyway
    // The second save goes over the existing file and must succeed too.
    ASSERT_TRUE(sample()->writeToFile(path, false));

    // The keys sit at the top level of the archive under the property names.
    const auto raw = kv::KeyedUnarchiver::forReadingFromFile(path);
    QStringList keys = raw->allKeys();
    // Sorted because the order of keys in an archive is not part of what is tested.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("items"), QStringLiteral("media"), QStringLiteral("name"), QStringLiteral("useFrame"),
                                 QStringLiteral("volume")}));

    CodingBaseTestRecord loaded;
    ASSERT_TRUE(loaded.initWithContentsOfFile(path));
    EXPECT_EQ(loaded.volume, 0.35);
    EXPECT_FALSE(loaded.useFrame);
    ASSERT_TRUE(loaded.media);
    EXPECT_EQ(loaded.media->name, QStringLiteral("clip"));
}

TEST_F(CodingBaseFiles, MissingOrDamagedFilesAndNoGuard)
{
    CodingBaseTestRecord missing;
    EXPECT_FALSE(missing.initWithContentsOfFile(dir.filePath(QStringLiteral("missing"))));
    // A failed load leaves the fields alone.
    EXPECT_EQ(missing.name, QStringLiteral("untitled"));

    const QString damaged = dir.filePath(QStringLiteral("damaged"));
    ASSERT_TRUE(sample()->writeToFile(damaged));
    QFile file(damaged);
    // Half an archive exists and opens but cannot be decoded, which is a different path from the
    // missing file.
    ASSERT_TRUE(file.resize(file.size() / 2));
    CodingBaseTestRecord r;
    EXPECT_FALSE(r.initWithContentsOfFile(damaged));

    // A value that cannot be archived: the save reports failure and leaves no file.
    auto bad = sample();
    // NaN is the value the archiver refuses; the failure has to come before anything is left at
    // the target path.
    bad->volume = std::nan("");
    const QString badPath = dir.filePath(QStringLiteral("bad"));
    EXPECT_FALSE(bad->writeToFile(badPath));
    EXPECT_FALSE(QFile::exists(badPath));

    // Without an installed guard the file operations refuse to run.
    CodingBase::setExceptionGuard(nullptr);
    EXPECT_FALSE(CodingBase::hasExceptionGuard());
    EXPECT_FALSE(sample()->writeToFile(dir.filePath(QStringLiteral("unguarded"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("unguarded"))));
}

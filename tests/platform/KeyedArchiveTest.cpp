/*
 * Checks that values and object graphs survive being written to a keyed archive and read back, and
 * that bad input is refused with an error. Round trips go through the archiver and unarchiver with
 * small test classes that encode and decode their members under matching keys. Damaged and unusual
 * archives are built node by node with libplist, where objects refer to each other by their index
 * in "$objects", so the order of the arguments decides what each UID means. The last test covers
 * the brace notation for rectangles, points and sizes.
 */
#include "platform/foundation/GeometryStrings.h"
#include "platform/foundation/KeyedArchive.h"

#include <QColor>
#include <QDir>
#include <QUrl>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// A record with inline scalars, an owned child, a back reference and a list of objects.
class ArchiveTestNode : public kv::Coding
{
public:
    QString name;
    qint64 count = 0;
    double ratio = 0;
    bool flag = false;
    QByteArray bytes;
    QRectF rect;
    QPointF point;
    QSizeF size;
    std::shared_ptr<ArchiveTestNode> child;
    // Weak because the parent already owns the child; a strong pointer here would form a cycle
    // that keeps both alive. After decoding, the caller must hold the parent for lock() to
    // succeed.
    std::weak_ptr<ArchiveTestNode> parent;
    QVariantList others;

    QString className() const override { return QStringLiteral("ArchiveTestNode"); }
    // Each key must match the one initWithCoder reads, with the same kind of value. A key changed
    // on one side only would read back as zero or empty, since an absent key is not an error.
    void encodeWithCoder(kv::KeyedArchiver &coder) override
    {
        coder.encodeObject(name, QStringLiteral("name"));
        coder.encodeInt(count, QStringLiteral("count"));
        coder.encodeDouble(ratio, QStringLiteral("ratio"));
        coder.encodeBool(flag, QStringLiteral("flag"));
        coder.encodeBytes(bytes, QStringLiteral("bytes"));
        coder.encodeRect(rect, QStringLiteral("rect"));
        coder.encodePoint(point, QStringLiteral("point"));
        coder.encodeSize(size, QStringLiteral("size"));
        coder.encodeObject(child, QStringLiteral("child"));
        // A node without a parent, or whose parent is gone, passes a null pointer here.
        coder.encodeObject(parent.lock(), QStringLiteral("parent"));
        coder.encodeObject(QVariant(others), QStringLiteral("$others")); // a key that looks reserved
    }
    // Returns true whatever the members held, because type errors are tracked by the coder: a
    // number stored under "name" makes the whole decode fail even so.
    bool initWithCoder(kv::KeyedUnarchiver &coder) override
    {
        name = coder.decodeString(QStringLiteral("name"));
        count = coder.decodeInt(QStringLiteral("count"));
        ratio = coder.decodeDouble(QStringLiteral("ratio"));
        flag = coder.decodeBool(QStringLiteral("flag"));
        bytes = coder.decodeBytes(QStringLiteral("bytes"));
        rect = coder.decodeRect(QStringLiteral("rect"));
        point = coder.decodePoint(QStringLiteral("point"));
        size = coder.decodeSize(QStringLiteral("size"));
        child = coder.decodeObjectOfClass<ArchiveTestNode>(QStringLiteral("child"));
        // The parent may still be in the middle of its own initWithCoder when its child asks for
        // it, so the coder has to hand out the instance under construction instead of decoding a
        // second one.
        parent = coder.decodeObjectOfClass<ArchiveTestNode>(QStringLiteral("parent"));
        others = coder.decodeArray(QStringLiteral("$others"));
        return true;
    }
};
// Registration is what lets the unarchiver turn the class name in an archive back into an object.
// The name written comes from className().
KV_REGISTER_CODING_CLASS(ArchiveTestNode);

// A registered class that is not an ArchiveTestNode.
class ArchiveOtherNode : public kv::Coding
{
public:
    QString className() const override { return QStringLiteral("ArchiveOtherNode"); }
    void encodeWithCoder(kv::KeyedArchiver &) override {}
    bool initWithCoder(kv::KeyedUnarchiver &) override { return true; }
};
KV_REGISTER_CODING_CLASS(ArchiveOtherNode);

// A class that is archived but never registered.
class UnregisteredNode : public ArchiveOtherNode
{
public:
    // The archive records this name, so reading it back fails even though the base class is
    // registered.
    QString className() const override { return QStringLiteral("UnregisteredNode"); }
};

// Takes ownership of root and frees it with everything attached to it, so a caller must not use
// the node or its children afterwards.
QByteArray toBinary(plist_t root)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // Copies the bytes, which is why libplist's buffer can be released on the next line.
    QByteArray data(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return data;
}

// A keyed archive by hand: $top {root: UID(1)} and the given objects after "$null".
QByteArray handMade(std::initializer_list<plist_t> objects, plist_t top = nullptr)
{
    // Index 0 is "$null", so the first object given has UID 1, the second UID 2 and so on. In
    // handMade({objectDict(2, {}), classDict("X")}) the root is object 1 and its class is object
    // 2. The nodes passed in, top included, become part of the tree that toBinary frees, so each
    // can be used once.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    if (!top) {
        top = plist_new_dict();
        plist_dict_set_item(top, "root", plist_new_uid(1));
    }
    plist_dict_set_item(root, "$top", top);
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string("$null"));
    for (plist_t o : objects)
        plist_array_append_item(array, o);
    plist_dict_set_item(root, "$objects", array);
    return toBinary(root);
}

plist_t classDict(const char *name)
{
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "$classname", plist_new_string(name));
    return d;
}

// classUid is the index the class dictionary will have in "$objects", not a check that one is
// there; the damage tests use this to point at the wrong thing. The member nodes pass into the
// returned dictionary's ownership.
plist_t objectDict(quint64 classUid, std::initializer_list<std::pair<const char *, plist_t>> members)
{
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "$class", plist_new_uid(classUid));
    for (const auto &[k, v] : members)
        plist_dict_set_item(d, k, v);
    return d;
}

// Builds the reference lists stored under "NS.objects" and "NS.keys". The indexes are not checked,
// so a list may point past the end or back at its own container.
plist_t uidArray(std::initializer_list<quint64> uids)
{
    plist_t a = plist_new_array();
    for (quint64 u : uids)
        plist_array_append_item(a, plist_new_uid(u));
    return a;
}

} // namespace

TEST(KeyedArchive, RoundTripOfEveryValueKind)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30, 200));
    auto node = std::make_shared<ArchiveTestNode>();
    node->name = QStringLiteral("node");

    QVariantMap root;
    root[QStringLiteral("true")] = true;
    root[QStringLiteral("false")] = false;
    root[QStringLiteral("int")] = qint64(-42);
    root[QStringLiteral("big")] = std::numeric_limits<qint64>::max();
    root[QStringLiteral("min")] = std::numeric_limits<qint64>::min();
    root[QStringLiteral("double")] = 0.1;
    root[QStringLiteral("infinity")] = std::numeric_limits<double>::infinity();
    root[QStringLiteral("string")] = QStringLiteral("Grüße 😀");
    root[QStringLiteral("empty string")] = QString();
    // The explicit length keeps the bytes after the leading NUL, where a plain C string would end.
    root[QStringLiteral("data")] = QByteArray("\x00\x01\xff", 3);
    // Both dates lie before 2001, the reference date of NSDate, so their offsets in seconds are
    // negative. This one also needs its 123 milliseconds to survive.
    root[QStringLiteral("date")] = QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 123), Qt::UTC);
    root[QStringLiteral("old date")] = QDateTime(QDate(1850, 1, 1), QTime(0, 0), Qt::UTC);
    // The invalid QVariant at the end must keep its slot: dropping it would give a list of three
    // instead of four.
    root[QStringLiteral("list")] = QVariantList{1, QStringLiteral("two"), QVariantList{3.5}, QVariant()};
    // "$x" is ordinary data here, although the archive format uses a leading "$" for its own keys.
    root[QStringLiteral("map")] = QVariantMap{{QStringLiteral("$x"), 1}, {QStringLiteral("y"), QVariantMap()}};
    root[QStringLiteral("rect")] = QRectF(1.5, -2, 640, 480);
    root[QStringLiteral("point")] = QPointF(-0.25, 1e-9);
    root[QStringLiteral("size")] = QSizeF(1920, 1080);
    root[QStringLiteral("image")] = image;
    root[QStringLiteral("color")] = QColor::fromRgbF(0.25f, 0.5f, 1.0f, 0.75f);
    root[QStringLiteral("object")] = kv::objectVariant(node);

    QString error;
    const QByteArray data = kv::KeyedArchiver::archivedDataWithRootObject(root, &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();
    EXPECT_TRUE(data.startsWith("bplist00"));
    const QVariantMap back = kv::KeyedUnarchiver::unarchiveObjectWithData(data, &error).toMap();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // The keys left out of this list are "empty string", "image", "color" and "object", which need
    // their own comparisons below.
    for (const char *key : {"true", "false", "int", "big", "min", "double", "infinity", "string", "data", "date", "old date",
                            "list", "map", "rect", "point", "size"})
        EXPECT_EQ(back.value(QLatin1String(key)), root.value(QLatin1String(key))) << key;
    EXPECT_EQ(back.value(QStringLiteral("empty string")).toString(), QString());
    // The decoded image may use another pixel format, so it is converted before the pixels are
    // compared.
    EXPECT_EQ(back.value(QStringLiteral("image")).value<QImage>().convertToFormat(QImage::Format_ARGB32), image);
    const QColor color = back.value(QStringLiteral("color")).value<QColor>();
    // QColor keeps its channels as 16-bit integers, so 0.5 is not held exactly and a small
    // tolerance is needed.
    EXPECT_NEAR(color.greenF(), 0.5, 1e-3);
    EXPECT_NEAR(color.alphaF(), 0.75, 1e-3);
    const auto nodeBack = kv::objectFromVariant<ArchiveTestNode>(back.value(QStringLiteral("object")));
    ASSERT_TRUE(nodeBack);
    EXPECT_EQ(nodeBack->name, QStringLiteral("node"));
}

TEST(KeyedArchive, InlineScalarsGeometryAndIdentity)
{
    auto parent = std::make_shared<ArchiveTestNode>();
    auto child = std::make_shared<ArchiveTestNode>();
    parent->name = QStringLiteral("parent");
    parent->count = -7;
    parent->ratio = 2.5;
    parent->flag = true;
    parent->bytes = QByteArray("abc");
    parent->rect = QRectF(0, 25, 480, 270);
    parent->point = QPointF(3, 4);
    parent->size = QSizeF(720, 576);
    parent->child = child;
    child->parent = parent; // back reference to an object still being encoded
    // The child is now reachable three ways: through parent->child and twice through this list.
    // All three must decode to one object, not to equal copies.
    parent->others = {kv::objectVariant(child), kv::objectVariant(child)};

    const QByteArray data = kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(parent));
    ASSERT_FALSE(data.isEmpty());
    const auto back = kv::objectFromVariant<ArchiveTestNode>(kv::KeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->count, -7);
    EXPECT_EQ(back->ratio, 2.5);
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(back->bytes, QByteArray("abc"));
    EXPECT_EQ(back->rect, QRectF(0, 25, 480, 270));
    EXPECT_EQ(back->point, QPointF(3, 4));
    EXPECT_EQ(back->size, QSizeF(720, 576));
    ASSERT_TRUE(back->child);
    // Compares pointers, so a second parent with the same contents would fail.
    EXPECT_EQ(back->child->parent.lock(), back);
    ASSERT_EQ(back->others.size(), 2);
    EXPECT_EQ(kv::objectFromVariant(back->others[0]), back->child);
    EXPECT_EQ(kv::objectFromVariant(back->others[1]), back->child);

    EXPECT_EQ(kv::stringFromRect(QRectF(0, 25, 480, 270)), QStringLiteral("{{0, 25}, {480, 270}}"));
    child->parent.reset();
}

TEST(KeyedArchive, MissingKeysReadAsZeroAndTopLevelKeys)
{
    kv::KeyedArchiver archiver;
    archiver.encodeObject(QStringLiteral("v"), QStringLiteral("present"));
    // An explicit null still occupies its key. Below, containsValueForKey reports it as present
    // while decodeObject gives an invalid QVariant, which tells it apart from a key that was never
    // written.
    archiver.encodeObject(QVariant(), QStringLiteral("nil"));
    const QByteArray data = archiver.finishEncoding();
    kv::KeyedUnarchiver unarchiver(data);
    EXPECT_TRUE(unarchiver.containsValueForKey(QStringLiteral("present")));
    EXPECT_TRUE(unarchiver.containsValueForKey(QStringLiteral("nil")));
    EXPECT_FALSE(unarchiver.containsValueForKey(QStringLiteral("absent")));
    EXPECT_EQ(unarchiver.decodeString(QStringLiteral("present")), QStringLiteral("v"));
    EXPECT_FALSE(unarchiver.decodeObject(QStringLiteral("nil")).isValid());
    EXPECT_EQ(unarchiver.decodeInt(QStringLiteral("absent")), 0);
    EXPECT_EQ(unarchiver.decodeDouble(QStringLiteral("absent")), 0.0);
    EXPECT_FALSE(unarchiver.decodeBool(QStringLiteral("absent")));
    EXPECT_TRUE(unarchiver.decodeString(QStringLiteral("absent")).isEmpty());
    EXPECT_TRUE(unarchiver.decodeRect(QStringLiteral("absent")).isNull());
    EXPECT_FALSE(unarchiver.decodeCodingObject(QStringLiteral("absent")));
    // Reading absent keys must not mark the unarchiver as failed, or an archive lacking an
    // optional member could not be loaded.
    EXPECT_FALSE(unarchiver.failed());
    QStringList keys = unarchiver.allKeys();
    // Sorted so that the check does not depend on the order in which the keys are returned.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("nil"), QStringLiteral("present")}));
}

TEST(KeyedArchive, EncodingRefusesWhatItCannotReadBack)
{
    struct Case { const char *what; QVariant value; };
    const Case cases[] = {
        {"NaN", std::nan("")},
        {"NaN inside a list", QVariantList{1, std::nan("")}},
        {"unsupported type", QVariant::fromValue(QUrl())},
        {"NUL in a string", QString(QChar(0))},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_TRUE(kv::KeyedArchiver::archivedDataWithRootObject(c.value, &error).isEmpty()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    kv::KeyedArchiver archiver;
    // The encode call itself reports nothing here; the refusal shows up when finishEncoding
    // returns no data.
    archiver.encodeDouble(std::nan(""), QStringLiteral("x"));
    EXPECT_TRUE(archiver.finishEncoding().isEmpty());
}

TEST(KeyedArchive, DamagedArchivesFailCleanly)
{
    auto node = std::make_shared<ArchiveTestNode>();
    node->name = QStringLiteral("n");
    node->others = {1, 2, 3};
    const QByteArray good = kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(node));
    ASSERT_FALSE(good.isEmpty());

    struct Case { const char *what; QByteArray data; };
    // Hand-made entries follow the UID numbering of handMade. "reference out of range" asks for 99
    // where only 0 to 2 exist, "array contains itself" lists UID 1 inside object 1, and "class
    // reference is not a class" uses UID 0, the "$null" string. The key count mismatch has one key
    // and no values. Cutting the good archive to 8 bytes leaves just "bplist00".
    std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("this is not a property list at all")},
        {"truncated to the header", good.left(8)},
        {"truncated by half", good.left(good.size() / 2)},
        {"last byte missing", good.left(good.size() - 1)},
        {"plain property list", toBinary(plist_new_array())},
        {"unknown class", handMade({objectDict(2, {}), classDict("NoSuchClass")})},
        {"class written but not registered",
         kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(std::make_shared<UnregisteredNode>()))},
        {"root is a bare array", handMade({plist_new_array()})},
        {"NaN number", handMade({plist_new_real(std::nan(""))})},
        {"NaN date", handMade({objectDict(2, {{"NS.time", plist_new_real(std::nan(""))}}), classDict("NSDate")})},
        {"reference out of range", handMade({objectDict(2, {{"NS.objects", uidArray({99})}}), classDict("NSArray")})},
        {"array contains itself", handMade({objectDict(2, {{"NS.objects", uidArray({1})}}), classDict("NSArray")})},
        {"dictionary key count mismatch",
         handMade({objectDict(2, {{"NS.keys", uidArray({3})}, {"NS.objects", uidArray({})}}), classDict("NSDictionary"),
                   plist_new_string("k")})},
        {"dictionary key not a string",
         handMade({objectDict(2, {{"NS.keys", uidArray({3})}, {"NS.objects", uidArray({3})}}), classDict("NSDictionary"),
                   plist_new_uint(5)})},
        {"class reference is not a class", handMade({objectDict(0, {})})},
        {"value is not a UID", [] {
             // The root is stored directly as a string in "$top", where a reference into
             // "$objects" is expected.
             plist_t top = plist_new_dict();
             plist_dict_set_item(top, "root", plist_new_string("inline"));
             return handMade({}, top);
         }()},
        {"bad rectangle", handMade({objectDict(2, {{"NS.special", plist_new_uint(7)}, {"NS.rectval", plist_new_string("{{1, 2}, {3}}")}}),
                                    classDict("NSValue")})},
        {"bad image", handMade({objectDict(2, {{"PNGData", plist_new_data("notpng", 6)}}), classDict("KVImage")})},
    };
    for (const Case &c : cases) {
        QString error;
        const QVariant result = kv::KeyedUnarchiver::unarchiveObjectWithData(c.data, &error);
        EXPECT_FALSE(result.isValid()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }

    // A wrong type inside a known class: "name" holds a number, "count" a string.
    {
        // Object 1 is the node, 2 its class and 3 the number 5 that "name" refers to. The error
        // has to mention "name", the first key initWithCoder reads.
        plist_t nodeDict = objectDict(2, {{"name", plist_new_uid(3)}, {"count", plist_new_string("seven")}});
        const QByteArray data = handMade({nodeDict, classDict("ArchiveTestNode"), plist_new_uint(5)});
        QString error;
        EXPECT_FALSE(kv::KeyedUnarchiver::unarchiveObjectWithData(data, &error).isValid());
        EXPECT_TRUE(error.contains(QStringLiteral("name"))) << error.toStdString();
    }
    // An object of another class where a particular class is asked for.
    {
        // Both classes are registered and object 3 is well formed, so the refusal comes from
        // asking for an ArchiveTestNode under "child". The whole decode fails; the child is not
        // quietly left null.
        plist_t nodeDict = objectDict(2, {{"child", plist_new_uid(3)}});
        const QByteArray data = handMade({nodeDict, classDict("ArchiveTestNode"), objectDict(4, {}), classDict("ArchiveOtherNode")});
        EXPECT_FALSE(kv::KeyedUnarchiver::unarchiveObjectWithData(data).isValid());
    }
    // Every single-byte corruption of a good archive either decodes or fails; none crashes.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The fixed seed gives the same corruptions on each run, so a crash can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        // Starts from the good archive each time, so damage does not pile up. Writing to the copy
        // detaches it and leaves good unchanged.
        QByteArray bad = good;
        bad[random() % bad.size()] = char(random() % 256);
        // The result is ignored because a changed byte may still give a valid archive, for example
        // one inside a string.
        kv::KeyedUnarchiver::unarchiveObjectWithData(bad);
    }
    // The message handler applies to the whole process, so later tests need the old one back.
    qInstallMessageHandler(previous);
}

TEST(KeyedArchive, ContainersSharedManyTimesDecodeInLinearTime)
{
    // Each level's array refers to the next level twice: 2^60 paths, 61 objects.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t top = plist_new_dict();
    // The class dictionary takes index 1, so the outermost array is object 2.
    plist_dict_set_item(top, "root", plist_new_uid(2));
    plist_dict_set_item(root, "$top", top);
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_array_append_item(objects, classDict("NSArray"));
    const int levels = 60;
    for (int i = 0; i < levels; ++i) {
        // Level i sits at index i + 2, so the level below it is at i + 3: level 0 is object 2 and
        // lists object 3 twice. The last level, object 61, is empty and ends the chain.
        const quint64 next = quint64(i + 3);
        plist_array_append_item(objects, objectDict(1, {{"NS.objects", i + 1 < levels ? uidArray({next, next}) : uidArray({})}}));
    }
    plist_dict_set_item(root, "$objects", objects);
    const QVariant value = kv::KeyedUnarchiver::unarchiveObjectWithData(toBinary(root));
    // Looks at the outermost list only, since walking down through the levels would follow the
    // exponential number of paths that the decoder has to avoid by reusing each decoded array.
    EXPECT_EQ(value.toList().size(), 2);
}

TEST(KeyedArchive, FilesAreWrittenAtomically)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive"));
    ASSERT_TRUE(kv::KeyedArchiver::archiveRootObjectToFile(QVariantMap{{QStringLiteral("a"), 1}}, path));
    ASSERT_TRUE(kv::KeyedArchiver::archiveRootObjectToFile(QVariantMap{{QStringLiteral("a"), 2}}, path));
    EXPECT_EQ(kv::KeyedUnarchiver::unarchiveObjectWithFile(path).toMap().value(QStringLiteral("a")).toInt(), 2);
    // Hidden entries are listed too, so a temporary file left behind by either write would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("archive")});
    // A value that cannot be archived leaves the old file as it was.
    EXPECT_FALSE(kv::KeyedArchiver::archiveRootObjectToFile(std::nan(""), path));
    EXPECT_EQ(kv::KeyedUnarchiver::unarchiveObjectWithFile(path).toMap().value(QStringLiteral("a")).toInt(), 2);
    QString error;
    EXPECT_FALSE(kv::KeyedUnarchiver::unarchiveObjectWithFile(dir.filePath(QStringLiteral("missing")), &error).isValid());
    EXPECT_FALSE(error.isEmpty());
    // The missing parent folders are not created; the write reports failure.
    EXPECT_FALSE(kv::KeyedArchiver::archiveRootObjectToFile(1, dir.filePath(QStringLiteral("no/such/folder/a"))));
}

TEST(GeometryStrings, ParsesOnlyTheBraceNotation)
{
    struct Case { const char *text; bool ok; QRectF rect; };
    // The second case accepts spaces around the text and the numbers, and exponents: "2e1" reads
    // as 20. The refused ones lack a number, carry trailing text, use nan or inf, or are empty.
    const Case cases[] = {
        {"{{0, 25}, {480, 270}}", true, QRectF(0, 25, 480, 270)},
        {" {{-1.5,2e1},{3 , 4}} ", true, QRectF(-1.5, 20, 3, 4)},
        {"{{1, 2}, {3}}", false, {}},
        {"{{1, 2}, {3, 4}}x", false, {}},
        {"{{nan, 2}, {3, 4}}", false, {}},
        {"{{1, 2}, {inf, 4}}", false, {}},
        {"", false, {}},
    };
    for (const Case &c : cases) {
        const auto rect = kv::rectFromString(QString::fromUtf8(c.text));
        EXPECT_EQ(rect.has_value(), c.ok) << c.text;
        // Guards the dereference: a refused text has no rectangle to compare, and a wrong
        // acceptance is already reported above.
        if (rect && c.ok) {
            EXPECT_EQ(*rect, c.rect) << c.text;
        }
    }
    // Compares an optional with a plain point, so a failed parse fails the check as well.
    EXPECT_EQ(kv::pointFromString(kv::stringFromPoint(QPointF(0.1, -3))), QPointF(0.1, -3));
    EXPECT_EQ(kv::stringFromSize(QSizeF(720, 480)), QStringLiteral("{720, 480}"));
    // A rectangle's nested braces must not pass as a size by reading only its first pair.
    EXPECT_FALSE(kv::sizeFromString(QStringLiteral("{{1, 2}, {3, 4}}")).has_value());
}

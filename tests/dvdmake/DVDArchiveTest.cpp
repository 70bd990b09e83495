// Keyed archiving of a DVD project: a project with several pages of a shipped template, titles,
// a disabled item and stored values is archived and read back, and the copy authors the same
// disc (dvdauthor text, spumux texts, subpicture pictures, page pictures) with its links (page
// to project, buttons to pages and titles) restored. Damaged archives are refused with an
// error that names what is wrong.
#include "DVDTestSupport.h"

#include "dvdmake/DVDLibraryResource.h"
#include "platform/foundation/KeyedArchive.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dvdtest;

namespace {

// A title that can be archived: one colour, and its number.
class ArchivedTitle : public kv::Coding, public DVDTitleSource {
public:
    // Makes the empty title that initWithCoder fills in.
    ArchivedTitle() = default;
    ArchivedTitle(int number, QColor color) : number_(number), color_(color) {}
    QString className() const override { return QStringLiteral("ArchivedTitle"); }
    // The two keys must match those read in initWithCoder. The colour goes in as an object and
    // comes back through decodeColor.
    void encodeWithCoder(kv::KeyedArchiver &coder) override
    {
        coder.encodeInt(number_, QStringLiteral("number"));
        coder.encodeObject(QVariant(color_), QStringLiteral("color"));
    }
    bool initWithCoder(kv::KeyedUnarchiver &coder) override
    {
        number_ = int(coder.decodeInt(QStringLiteral("number")));
        color_ = coder.decodeColor(QStringLiteral("color"));
        return true;
    }
    // Titles 2, 4 and 6 of the seven report a video frame and the odd ones do not, so the project
    // mixes both kinds.
    bool useVideoFrame() const override { return number_ % 2 == 0; }
    // The time is ignored and the whole surface gets one colour, so page pictures of the original
    // and the copy can be compared exactly.
    void fillImageAtTime(int64_t, QPainter *context) override
    {
        context->fillRect(QRect(0, 0, context->device()->width(), context->device()->height()), color_);
    }
    void setVideoSize(QSizeF) override {}

private:
    int number_ = 0;
    QColor color_;
};
// Registration lets the unarchiver get from the class name in an archive back to this type;
// without it the titles could not be decoded.
KV_REGISTER_CODING_CLASS(ArchivedTitle);

// An object that writes whatever it is given under any class name: a forged archive.
class Forged : public kv::Coding {
public:
    // The name decides which class the reader will build, so a Forged called "DVDMenu" is decoded
    // by the real DVDMenu code.
    Forged(QString name, QVariantMap values) : name_(std::move(name)), values_(std::move(values)) {}
    QString className() const override { return name_; }
    void encodeWithCoder(kv::KeyedArchiver &coder) override
    {
        // Each value is written as an object under its own key, so a value's type in the archive
        // is the type held by the map. This is how a text can end up where a number belongs.
        for (auto it = values_.cbegin(); it != values_.cend(); ++it)
            coder.encodeObject(it.value(), it.key());
    }
    // Forged objects are only written; reading goes to the class whose name they borrow.
    bool initWithCoder(kv::KeyedUnarchiver &) override { return false; }

private:
    QString name_;
    QVariantMap values_;
};

QVariant forged(const QString &name, const QVariantMap &values)
{
    return kv::objectVariant(std::static_pointer_cast<kv::Coding>(std::make_shared<Forged>(name, values)));
}

// The smallest set of keys that decodes as a project. The damaged cases start from it and change
// one thing. A QVariant() here is a key that is present with no value, which differs from a
// missing key.
QVariantMap validLibraryKeys()
{
    return {{QStringLiteral("currentMenu"), QVariant()},
            {QStringLiteral("menus"), QVariantList()},
            {QStringLiteral("titles"), QVariantList()},
            {QStringLiteral("aspectType"), QVariant(qint64(1))},
            {QStringLiteral("format"), QVariant(qint64(1))},
            {QStringLiteral("dvdBitrate"), QVariant(qint64(8000))},
            {QStringLiteral("playFirstTitle"), false},
            {QStringLiteral("playTitleSequence"), false},
            {QStringLiteral("menuLoop"), false},
            {QStringLiteral("loopVideo"), true},
            {QStringLiteral("customDataStorage"), QVariantMap()}};
}

// Sizes are stored as text in braces, width before height. There is no key for the owning project:
// the link from page to project is set again on decoding.
QVariantMap validPageKeys()
{
    return {{QStringLiteral("menuSizeObject"), QStringLiteral("{854, 480}")},
            {QStringLiteral("duration"), 15.0},
            {QStringLiteral("items"), QVariantList()},
            {QStringLiteral("music"), QVariant()},
            {QStringLiteral("backgroundResource"), QVariant()},
            {QStringLiteral("thumbnailPath"), QVariant()},
            {QStringLiteral("category"), QStringLiteral("Test")},
            {QStringLiteral("name"), QStringLiteral("Page")}};
}

// The frame is text as well, origin first and then size: a rectangle at 10, 10 that is 80 wide and
// 50 high.
QVariantMap validItemKeys()
{
    return {{QStringLiteral("frameObject"), QStringLiteral("{{10, 10}, {80, 50}}")},
            {QStringLiteral("jump"), QVariant()},
            {QStringLiteral("type"), QVariant(qint64(3))},
            {QStringLiteral("disabled"), false},
            {QStringLiteral("frameResource"), QVariant()},
            {QStringLiteral("buttonResource"), QVariant()},
            {QStringLiteral("textSource"), QVariant()}};
}

QVariantMap with(QVariantMap keys, const QString &key, const QVariant &value)
{
    // Passing {} or QVariant() therefore removes the key. To store a nil value instead, a case has
    // to pass a valid variant that holds a null object pointer, as "nil flag" does.
    if (value.isValid())
        keys.insert(key, value);
    else
        keys.remove(key); // an invalid value stands for a missing key
    return keys;
}

// A library whose one page holds one item, each made of the given keys.
QByteArray forgedProject(const QVariantMap &library, const QVariantMap &page, const QVariantMap &item)
{
    // The project is nested from the inside out: item into page, page into library. "items" and
    // "menus" are replaced here, so whatever the given maps hold under these two keys is lost.
    const QVariantMap pageKeys = with(page, QStringLiteral("items"), QVariantList{forged(QStringLiteral("DVDMenuItem"), item)});
    const QVariantMap libraryKeys = with(library, QStringLiteral("menus"), QVariantList{forged(QStringLiteral("DVDMenu"), pageKeys)});
    return kv::KeyedArchiver::archivedDataWithRootObject(forged(QStringLiteral("DVDLibrary"), libraryKeys));
}

// A project of three pages of the shipped 16:9 template holding seven titles.
std::shared_ptr<DVDLibrary> shippedProject()
{
    auto dvd = std::make_shared<DVDLibrary>();
    const auto prototype = DVDLibraryResource::share()->dvdMenuForIdentifier(QStringLiteral("Cartoon:10:1"));
    if (!prototype)
        return nullptr;
    // A copy is used because the prototype belongs to the shared library resource and must not be
    // changed by this project.
    dvd->setCurrentMenu(prototype->copy());
    dvd->setAspectType(1);
    dvd->setFormat(1);
    dvd->setDvdBitrate(8000);
    dvd->setMenuLoop(true);
    dvd->setPlayTitleSequence(true);
    DVDTitleList titles;
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::white};
    for (int k = 0; k < 7; ++k)
        titles.append(std::make_shared<ArchivedTitle>(k + 1, colors[k]));
    dvd->setTitles(titles);
    // The first two titles are stored a second time under a key of their own. They are the same
    // objects as in the title list, which lets the test check that shared objects stay shared.
    dvd->setObject(QVariant::fromValue(titles.mid(0, 2)), QStringLiteral("originTitleData"));
    dvd->setObject(QStringLiteral("kept"), QStringLiteral("note"));
    // Runs after the template, format and titles are set, because the pages are built from them.
    dvd->updateDVDMenu();
    return dvd;
}

// An unreadable file gives an empty array, so callers first assert that the file was written.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DVDArchive, DecodedProjectAuthorsTheSameDisc)
{
    const auto original = shippedProject();
    ASSERT_TRUE(original) << "the shipped template Cartoon/10 is missing";
    // At least two pages are needed, or no button could lead to a next page and that link would go
    // untested.
    ASSERT_GE(original->menus().size(), 2);
    // A disabled title frame keeps its button line but loses its hole in the masks.
    original->menus().first()->titleItems().first()->setDisabled(true);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.archive"));
    QString error;
    ASSERT_TRUE(original->writeToFile(path, &error)) << qPrintable(error);
    const auto copy = DVDLibrary::libraryWithContentsOfFile(path, &error);
    ASSERT_TRUE(copy) << qPrintable(error);

    // The author text covers the whole project, so one comparison catches a lost title, page or
    // setting that shows up in it.
    EXPECT_EQ(copy->authorContent(), original->authorContent());
    EXPECT_EQ(copy->format(), 1);
    EXPECT_EQ(copy->dvdBitrate(), 8000);
    EXPECT_TRUE(copy->menuLoop());
    EXPECT_EQ(copy->objectForKey(QStringLiteral("note")).toString(), QStringLiteral("kept"));
    const auto stored = copy->objectForKey(QStringLiteral("originTitleData")).value<DVDTitleList>();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1], copy->titles()[1]) << "one title object, not two copies";
    ASSERT_TRUE(copy->currentMenu());
    // The current menu is the template the pages are made from, not a page itself, so it has no
    // owning project even after decoding.
    EXPECT_EQ(copy->currentMenu()->dvd(), nullptr);

    ASSERT_EQ(copy->menus().size(), original->menus().size());
    // Titles fill the pages in order, so the frame count of the first page turns a page and frame
    // number into a title index.
    const qsizetype perPage = original->menus().first()->titleItems().size();
    for (qsizetype i = 0; i < copy->menus().size(); ++i) {
        SCOPED_TRACE(i);
        const auto &page = copy->menus()[i];
        const auto &source = original->menus()[i];
        // The page must point to the decoded project; a pointer to the original would dangle once
        // that is gone.
        EXPECT_EQ(page->dvd(), copy.get());
        EXPECT_EQ(page->menuContent(), source->menuContent());
        EXPECT_EQ(page->menuHightlightMask(), source->menuHightlightMask());
        // The same two files are written again for each page, so the bytes compared below belong
        // to the current page.
        const QString a = dir.filePath(QStringLiteral("a.png"));
        const QString b = dir.filePath(QStringLiteral("b.png"));
        ASSERT_TRUE(source->generatorImage(DVDMenu::highlightColor(), a, original->dvdVideoSize()));
        ASSERT_TRUE(page->generatorImage(DVDMenu::highlightColor(), b, copy->dvdVideoSize()));
        EXPECT_EQ(fileBytes(a), fileBytes(b));
        EXPECT_EQ(page->imageAtTime(2000000), source->imageAtTime(2000000));
        EXPECT_EQ(page->menuThumbnailImage(), source->menuThumbnailImage());
        // Buttons lead to the decoded pages and titles, not to the originals.
        if (const auto next = page->buttonForButtonType(DVDButtonTypeNext); next && next->jumpMenu()) {
            // Compares pointers, so a page that merely looks the same would not pass. The last
            // page has no next page to jump to, and the condition above skips it.
            EXPECT_EQ(next->jumpMenu(), copy->menus()[i + 1]);
        }
        const auto frames = page->titleItems();
        for (qsizetype k = 0; k < frames.size(); ++k) {
            if (const auto title = frames[k]->jumpTitle()) {
                // With three frames to a page, frame 1 of page 1 must lead to title 3 * 1 + 1 = 4,
                // counted from zero. Frames left without a title are skipped.
                EXPECT_EQ(title, copy->titles()[perPage * i + k]);
            }
        }
    }
}

TEST(DVDArchive, DamagedArchivesAreRefusedWithTheirReason)
{
    const QVariantMap library = validLibraryKeys();
    const QVariantMap page = validPageKeys();
    const QVariantMap item = validItemKeys();
    // A complete resource, so when it is used as a jump target the only thing wrong is its class.
    // The variant below lacks its type and shows that an error deep in the tree still names the
    // class it came from.
    const QVariant resource = forged(QStringLiteral("DVDLibraryButtonResource"),
                                     {{QStringLiteral("type"), QVariant(qint64(11))}, {QStringLiteral("path"), QStringLiteral("p")}});
    const QVariant resourceWithoutType
        = forged(QStringLiteral("DVDLibraryButtonResource"), {{QStringLiteral("path"), QStringLiteral("p")}});

    struct Case {
        const char *name;
        QByteArray data;
        const char *reason;
    };
    // Each entry breaks a single thing, at library, page, item or resource level, and names a part
    // of the message that must point to it.
    const QList<Case> cases{
        {"key missing", forgedProject(with(library, QStringLiteral("format"), {}), page, item), "lacks the key \"format\""},
        {"number as text", forgedProject(with(library, QStringLiteral("aspectType"), QStringLiteral("wide")), page, item),
         "\"aspectType\" is not an integer"},
        {"nil flag", forgedProject(with(library, QStringLiteral("loopVideo"), QVariant::fromValue(kv::CodingPtr())), page, item),
         "\"loopVideo\""},
        {"title not an object", forgedProject(with(library, QStringLiteral("titles"), QVariantList{QStringLiteral("t")}), page, item),
         "\"titles\""},
        {"item as template", forgedProject(with(library, QStringLiteral("currentMenu"), forged(QStringLiteral("DVDMenuItem"), item)), page, item),
         "\"currentMenu\""},
        {"bad page size", forgedProject(library, with(page, QStringLiteral("menuSizeObject"), QStringLiteral("big")), item),
         "not a page size"},
        {"duration as text", forgedProject(library, with(page, QStringLiteral("duration"), QStringLiteral("15")), item),
         "\"duration\" is not a finite number"},
        {"item type missing", forgedProject(library, page, with(item, QStringLiteral("type"), {})), "lacks the key \"type\""},
        {"bad frame", forgedProject(library, page, with(item, QStringLiteral("frameObject"), QStringLiteral("{1, 2}"))),
         "not a rectangle"},
        {"jump to a resource", forgedProject(library, page, with(item, QStringLiteral("jump"), resource)),
         "jump target is of the unexpected class"},
        {"resource key missing", forgedProject(library, page, with(item, QStringLiteral("buttonResource"), resourceWithoutType)),
         "DVDLibraryButtonResource: the archive lacks the key \"type\""},
        {"root not a project", kv::KeyedArchiver::archivedDataWithRootObject(forged(QStringLiteral("DVDMenu"), page)),
         "does not hold a DVD project"},
        {"truncated", forgedProject(library, page, item).left(200), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure the forging itself worked; an empty archive would be refused for a reason
        // that has nothing to do with the case.
        ASSERT_FALSE(c.data.isEmpty());
        QString error;
        EXPECT_EQ(DVDLibrary::libraryWithData(c.data, &error), nullptr);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << qPrintable(error);
    }
    // The forged keys themselves make a valid project.
    QString error;
    // The counterpart to the cases above: with no key changed, the same builder gives a project
    // that loads, so each refusal comes from the altered part.
    const auto fine = DVDLibrary::libraryWithData(forgedProject(library, page, item), &error);
    ASSERT_TRUE(fine) << qPrintable(error);
    ASSERT_EQ(fine->menus().size(), 1);
    EXPECT_EQ(fine->menus()[0]->items().size(), 1);
    // The forged page carries no link to its project, so the decoder must have set it.
    EXPECT_EQ(fine->menus()[0]->dvd(), fine.get());
}

TEST(DVDArchive, TitlesThatCannotBeArchivedFailTheArchive)
{
    DVDLibrary dvd;
    dvd.setCurrentMenu(templatePage(2));
    dvd.setTitles(makeTitles(1)); // plain title objects, not archivable
    dvd.updateDVDMenu();
    QString error;
    // One title that cannot be archived makes the whole archive fail: the result is empty, not a
    // project with the title left out.
    EXPECT_TRUE(dvd.archivedData(&error).isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("cannot be archived"))) << qPrintable(error);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p"));
    EXPECT_FALSE(dvd.writeToFile(path, &error));
    // The failure must come before the target is created, so no empty or partial project file is
    // left behind.
    EXPECT_FALSE(QFile::exists(path));
}

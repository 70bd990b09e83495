/*
 * Builds a small resource library on disk, loads it and checks which buttons, frames, backgrounds
 * and template pages come out. Fixture writes pictures and property lists into a temporary folder
 * and then calls load(), so files a test wants loaded must be there before that call. Paths and
 * identifiers tie the parts together: a layout names its pictures by relative path, and a page is
 * found again by category, name and aspect. The last test leaves the fixture aside and walks the
 * library from share(), whose templates must find their pictures and keep to the title-safe
 * margins.
 */
#include "DVDTestSupport.h"

#include "dvdmake/DVDLibraryResource.h"
#include "platform/foundation/GeometryStrings.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dvdtest;

namespace {

// One layout for a single aspect, used as the value of a FrameRate key. Rectangles and points are
// fractions of the page size, so the same text serves both aspects. The second frame names a style
// folder that the fixture does not create.
const char *kLayout = R"(<dict>
  <key>Frame</key><array>
    <dict><key>FrameRect</key><string>{{0.1, 0.5}, {0.25, 0.3}}</string><key>FrameName</key><string>Gold/frame.png</string></dict>
    <dict><key>FrameRect</key><string>{{0.5, 0.5}, {0.25, 0.3}}</string><key>FrameName</key><string>old/frame.png</string></dict>
  </array>
  <key>PreButtonPoint</key><string>{0.1, 0.1}</string><key>PreButtonName</key><string>A/preBtn.png</string>
  <key>NextButtonPoint</key><string>{0.7, 0.1}</string><key>NextButtonName</key><string>A/nextBtn.png</string>
  <key>PlayButtonPoint</key><string>{0.4, 0.1}</string><key>PlayButtonName</key><string>A/playBtn.png</string>
</dict>)";

// The fatal ASSERT macros compile only in functions returning void. A failure leaves this helper
// but not its caller, so the fixture goes on building.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void writePicture(const QString &path, QColor color)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path));
}

QByteArray plist(const QByteArray &body)
{
    // The body supplies key and value pairs; this wraps them in the top-level dictionary.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// A small library: button set A (plus a hidden set and a stray file), frame styles Gold and
// OldGold, and templates with both layouts, only the 4:3 one, none, and hidden ones.
struct Fixture {
    Fixture()
    {
        const QString r = dir.path();
        for (const char *f : {"preBtn.png", "nextBtn.png", "playBtn.png"}) {
            writePicture(r + "/Button/A/" + f, Qt::yellow);
            writePicture(r + "/Button/.hidden/" + f, Qt::yellow);
        }
        // A plain file beside the set folders must not be taken for a button set.
        writeFile(r + "/Button/stray.png", "x");
        // Written in reverse name order, while the tests expect Gold before OldGold.
        for (const char *style : {"OldGold", "Gold"}) {
            writePicture(r + "/Frame/" + style + "/frame.png", Qt::white);
            writePicture(r + "/Frame/" + style + "/mask.png", Qt::black);
        }
        writeFile(r + "/Menu/Cat/Both/Template.plist",
                  plist("<key>FrameRate169</key>" + QByteArray(kLayout) + "<key>FrameRate43</key>" + QByteArray(kLayout)));
        writePicture(r + "/Menu/Cat/Both/Background.png", Qt::blue);
        writeFile(r + "/Menu/Cat/Only43/Template.plist", plist("<key>FrameRate43</key>" + QByteArray(kLayout)));
        // This text cannot be parsed, so the folder yields no page, yet it still counts as a
        // template with a background.
        writeFile(r + "/Menu/Cat/None/Template.plist", "not a plist");
        writeFile(r + "/Menu/Cat/.hidden/Template.plist", plist("<key>FrameRate43</key>" + QByteArray(kLayout)));
        writeFile(r + "/Menu/Cat/file.txt", "x");
        writeFile(r + "/Menu/.Hidden/X/Template.plist", plist("<key>FrameRate43</key>" + QByteArray(kLayout)));
        library = std::make_shared<DVDLibraryResource>(r);
        // load() reads the folder tree, so it has to follow all the writes above.
        library->load();
    }
    // Declared before the library and therefore destroyed after it: the folder is deleted only
    // once the fixture's own library pointer has been released.
    QTemporaryDir dir;
    std::shared_ptr<DVDLibraryResource> library;
};

} // namespace

TEST(DVDLibraryResource, LoadsSortedVisibleFoldersOnly)
{
    Fixture f;
    const auto &lib = *f.library;
    // One visible set of three pictures. The hidden set would make it six, and the stray file must
    // not add an entry.
    ASSERT_EQ(lib.buttons().size(), 3);
    // Within a set the order is previous, next, play, not the alphabetical order of the file
    // names.
    EXPECT_EQ(lib.buttons()[0]->type(), DVDButtonTypePrevious);
    EXPECT_EQ(lib.buttons()[0]->path(), QStringLiteral("Button/A/preBtn.png"));
    EXPECT_EQ(lib.buttons()[1]->type(), DVDButtonTypeNext);
    EXPECT_EQ(lib.buttons()[2]->type(), DVDButtonTypePlay);
    ASSERT_EQ(lib.frames().size(), 2);
    EXPECT_EQ(lib.frames()[0]->frame(), QStringLiteral("Frame/Gold/frame.png"));
    EXPECT_EQ(lib.frames()[1]->mask(), QStringLiteral("Frame/OldGold/mask.png"));

    // Both (16:9, 4:3), None (no page), Only43 (4:3): sorted by name; every template keeps its background.
    QStringList ids;
    for (const auto &page : lib.menus())
        ids << page->identifier();
    // The identifier is category, name and aspect type, joined by colons. For one template the
    // 16:9 page (1) comes before the 4:3 page (0).
    EXPECT_EQ(ids, (QStringList{"Cat:Both:1", "Cat:Both:0", "Cat:Only43:0"}));
    // Three visible template folders give three backgrounds, although Background.png exists only
    // in Both.
    EXPECT_EQ(lib.backgrounds().size(), 3);
    // The two pages of one template share a single background object; this compares pointers, not
    // contents.
    EXPECT_EQ(lib.menus()[0]->backgroundResource(), lib.menus()[1]->backgroundResource());
    EXPECT_EQ(lib.menus()[0]->duration(), 15);
    // The thumbnail path is absolute and is formed from the folder alone: the fixture writes no
    // such picture.
    EXPECT_EQ(lib.menus()[0]->thumbnailPath(), f.dir.path() + "/Menu/Cat/Both/Thumbnail.png");
    EXPECT_EQ(QColor(lib.menus()[0]->backgroundImage().pixel(0, 0)), QColor(Qt::blue));
    EXPECT_EQ(lib.dvdMenuForIdentifier(QStringLiteral("Cat:Only43:0")), lib.menus()[2]);
    // Only43 has no 16:9 layout, so asking for that aspect gives null rather than the other page.
    EXPECT_EQ(lib.dvdMenuForIdentifier(QStringLiteral("Cat:Only43:1")), nullptr);
    // The fixture lacks the "Cartoon" template that the program prefers, so this needs a fallback
    // to some other page.
    EXPECT_NE(lib.defaultMenu(), nullptr);
}

TEST(DVDLibraryResource, PagesFromLayouts)
{
    Fixture f;
    for (const auto &page : f.library->menus()) {
        const QSizeF size = page->menuSize();
        EXPECT_EQ(size, page->aspectType() == 0 ? QSizeF(640, 480) : QSizeF(854, 480));
        const auto items = page->items();
        ASSERT_EQ(items.size(), 5);
        // Fractions become page units. On the 854 x 480 page the frame is x 85.4, y 0.5 * 480 =
        // 240, width 213.5 and height 0.3 * 480 = 144.
        EXPECT_EQ(items[0]->frame(), QRectF(0.1 * size.width(), 240, 0.25 * size.width(), 144));
        // Names are exact relative paths: "Gold/frame.png" is Gold (not the later OldGold),
        // "old/frame.png" names nothing, so that frame draws without frame or mask.
        ASSERT_NE(items[0]->frameResource(), nullptr);
        EXPECT_EQ(items[0]->frameResource()->frame(), QStringLiteral("Frame/Gold/frame.png"));
        EXPECT_EQ(items[1]->frameResource(), nullptr);
        // Items follow a fixed order: the two frames, then previous, next and play. These types
        // and the x fractions below must stay in that order, since k indexes both and items[2 +
        // k].
        const int64_t buttonTypes[] = {DVDButtonTypePrevious, DVDButtonTypeNext, DVDButtonTypePlay};
        const double xs[] = {0.1, 0.7, 0.4};
        for (int k = 0; k < 3; ++k) {
            const auto &b = items[2 + k];
            EXPECT_EQ(b->type(), DVDMenuItemTypeButton);
            // The layout gives a button a point but no size; the size is 80 x 50 on both aspects.
            // For next on the wide page x is 0.7 * 854 = 597.8, and y is 0.1 * 480 = 48.
            EXPECT_EQ(b->frame(), QRectF(xs[k] * size.width(), 48, 80, 50));
            ASSERT_NE(b->buttonResource(), nullptr);
            EXPECT_EQ(b->buttonResource()->type(), buttonTypes[k]);
            EXPECT_FALSE(b->buttonResource()->image().isNull());
        }
    }
    EXPECT_EQ(f.library->frameResourceForPath(QStringLiteral("Frame/OldGold/frame.png")), f.library->frames()[1]);
    EXPECT_EQ(f.library->frameResourceForPath(QString()), nullptr);
    // Lookups need the whole path relative to the library root; a bare file name does not match
    // the button that ends in it.
    EXPECT_EQ(f.library->buttonResourceForPath(QStringLiteral("playBtn.png")), nullptr);
    // A picture that cannot be had comes back as a null image, so callers test isNull().
    EXPECT_TRUE(f.library->imageWithName(QStringLiteral("../x.png")).isNull());
    EXPECT_TRUE(f.library->imageWithName(QStringLiteral("Frame/Gold/missing.png")).isNull());
}

TEST(DVDLibraryResource, ResourceEquality)
{
    // Same path throughout, so the results below show that the type counts as well, and that a
    // button never equals a frame resource even when their paths agree.
    DVDLibraryButtonResource a(11, QStringLiteral("p")), b(11, QStringLiteral("p")), c(12, QStringLiteral("p"));
    DVDLibraryFrameResource f(QStringLiteral("p"), QStringLiteral("m")), g(QStringLiteral("p"), QStringLiteral("m"));
    EXPECT_TRUE(a.isEqualToResource(&b));
    EXPECT_FALSE(a.isEqualToResource(&c));
    EXPECT_FALSE(a.isEqualToResource(&f));
    EXPECT_TRUE(f.isEqualToResource(&g));
    EXPECT_EQ(DVDLibraryResource::scalePoint(3, 4), 0.f);
}

// The program's own templates: every one has both layouts, resolvable pictures and items inside
// the title-safe area; "Cartoon" "10" (the default the program looks for) is there.
TEST(DVDLibraryResource, ShippedTemplates)
{
    const auto library = DVDLibraryResource::share();
    // share() hands out one object, so a change made to it here would be seen by later tests in
    // the same process.
    ASSERT_EQ(library, DVDLibraryResource::share());
    const auto &menus = library->menus();
    ASSERT_GE(menus.size(), 8);
    EXPECT_NE(library->dvdMenuForIdentifier(QStringLiteral("Cartoon:10:0")), nullptr);
    EXPECT_NE(library->dvdMenuForIdentifier(QStringLiteral("Cartoon:10:1")), nullptr);
    // Optional output folder: when the variable is set, the previews are also saved there as PNG
    // files; when it is unset, nothing is written.
    const QString docs = qEnvironmentVariable("DVDMAKE_TEMPLATE_DOCS");
    for (const auto &page : menus) {
        // Adds the page identifier to the failure messages of this pass, which otherwise would not
        // tell which template broke.
        SCOPED_TRACE(page->identifier().toStdString());
        // 1 - aspectType turns 0 into 1 and 1 into 0, so each page asks for its counterpart in the
        // other aspect.
        EXPECT_NE(library->dvdMenuForIdentifier(QStringLiteral("%1:%2:%3").arg(page->category(), page->name()).arg(1 - page->aspectType())), nullptr);
        EXPECT_FALSE(page->backgroundImage().isNull());
        EXPECT_TRUE(QFileInfo(page->thumbnailPath()).isFile());
        EXPECT_GE(page->titleItems().size(), 1);
        const QSizeF size = page->menuSize();
        // A margin of a tenth on every side: on a 640 x 480 page items must lie within x 64 to 576
        // and y 48 to 432. Touching the edge is allowed.
        const QRectF titleSafe(size.width() * 0.1, size.height() * 0.1, size.width() * 0.8, size.height() * 0.8);
        for (const auto &item : page->items()) {
            EXPECT_TRUE(titleSafe.contains(item->frame())) << kv::stringFromRect(item->frame()).toStdString();
            if (item->type() == DVDMenuItemTypeButton) {
                ASSERT_NE(item->buttonResource(), nullptr);
                // The picture has the same 80 x 50 as the button items made from layouts, so it is
                // drawn without scaling there.
                EXPECT_EQ(item->buttonResource()->image().size(), QSize(80, 50));
            } else {
                ASSERT_NE(item->frameResource(), nullptr);
                EXPECT_FALSE(item->frameResource()->frameImage().isNull());
                EXPECT_FALSE(item->frameResource()->maskImage().isNull());
            }
        }
        EXPECT_EQ(page->buttonForButtonType(DVDButtonTypePrevious)->buttonResource()->type(), DVDButtonTypePrevious);
        const QImage preview = page->menuThumbnailImage();
        // The preview has the full page size, despite its name.
        ASSERT_EQ(preview.size(), size.toSize());
        if (!docs.isEmpty()) {
            QDir().mkpath(docs);
            preview.save(QStringLiteral("%1/%2-%3-%4.png")
                             .arg(docs, page->category(), page->name(), page->aspectType() == 0 ? QStringLiteral("4x3") : QStringLiteral("16x9")));
        }
    }
}

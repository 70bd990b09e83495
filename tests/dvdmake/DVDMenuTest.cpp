/*
 * Checks a menu page by itself: its aspect and identifier, its items, its rectangle arithmetic,
 * the control text for its buttons and the pictures it draws. The tests take a page from
 * templatePage() or fill a bare DVDMenu by hand, then read the results back. The highlight test
 * goes through a DVDLibrary instead, because updateDVDMenu() is what links the titles to the
 * page's frames. Item frames count y from the bottom while image rows count from the top, so the
 * pixel checks turn y over. Pictures written to disk go to temporary folders that are removed with
 * the test.
 */
#include "DVDTestSupport.h"

#include "platform/foundation/GeometryStrings.h"

#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dvdtest;

TEST(DVDMenu, AspectTypeAndIdentifier)
{
    // The sizes run from 4:3 (640/480 = 1.33, aspect 0) to wide (854/480 = 1.78, aspect 1), and
    // 800/480 = 1.67 already counts as wide. A zero height is accepted too: width 1.3 gives 0 and
    // the empty size gives 1.
    struct Case {
        QSizeF size;
        int64_t aspect;
    } cases[] = {{{640, 480}, 0}, {{720, 540}, 0}, {{854, 480}, 1}, {{800, 480}, 1}, {{1.3, 0}, 0}, {{0, 0}, 1}};
    for (const auto &c : cases) {
        DVDMenu page;
        page.setMenuSize(c.size);
        EXPECT_EQ(page.aspectType(), c.aspect) << c.size.width() << "x" << c.size.height();
    }
    auto page = templatePage(1);
    EXPECT_EQ(page->identifier(), QStringLiteral("Test:Row:1"));
    EXPECT_EQ(DVDMenu::menuSizeForAspectType(0), QSizeF(640, 480));
    // An aspect number outside 0 and 1 still gives a usable size, here the wide one.
    EXPECT_EQ(DVDMenu::menuSizeForAspectType(7), QSizeF(854, 480));
    EXPECT_EQ(page->menuSizeObject(), QStringLiteral("{854, 480}"));
    // The text form carries fractions, so 640.5 must come back unrounded.
    page->setMenuSizeObject(QStringLiteral("{640.5, 480}"));
    EXPECT_EQ(page->menuSize(), QSizeF(640.5, 480));
}

TEST(DVDMenu, CopyHasItsOwnItems)
{
    auto page = templatePage(2);
    auto title = std::make_shared<FakeTitle>();
    // The jump is set before the copy so that the test can tell the two kinds of sharing apart:
    // the items are duplicated, but both item 0s point at the same title object.
    page->items()[0]->setJump(title);
    page->setMusic(QVariant(42));
    auto copy = page->copy();
    ASSERT_EQ(copy->items().size(), page->items().size());
    for (qsizetype k = 0; k < copy->items().size(); ++k) {
        EXPECT_NE(copy->items()[k], page->items()[k]);
        EXPECT_EQ(copy->items()[k]->frame(), page->items()[k]->frame());
        EXPECT_EQ(copy->items()[k]->type(), page->items()[k]->type());
        EXPECT_EQ(copy->items()[k]->buttonResource(), page->items()[k]->buttonResource());
    }
    EXPECT_EQ(copy->items()[0]->jumpTitle(), title);
    // Clearing the jump on the copy must leave the page's own item 0 linked, which would fail if
    // the items were shared.
    copy->items()[0]->clearJump();
    EXPECT_EQ(page->items()[0]->jumpTitle(), title);
    EXPECT_EQ(copy->music(), QVariant(42));
    EXPECT_EQ(copy->identifier(), page->identifier());
    EXPECT_EQ(copy->dvd(), nullptr);
}

TEST(DVDMenu, ItemQueries)
{
    auto page = templatePage(2);
    auto items = page->items();
    auto textTitle = std::make_shared<DVDMenuItem>();
    textTitle->setType(DVDMenuItemTypeTextTitle);
    auto laterPlay = button(DVDButtonTypePlay, QRectF(0, 0, 80, 50));
    // The text title goes in front of the frames and the second play button at the end, so the
    // results below show whether a query follows list order or an order of its own.
    items.prepend(textTitle);
    items.append(laterPlay);
    page->setItems(items);
    const auto titles = page->titleItems();
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[2], textTitle); // title frames first, then text titles
    // With two play buttons in the list, the later one is returned, not the template's.
    EXPECT_EQ(page->buttonForButtonType(DVDButtonTypePlay), laterPlay);
    EXPECT_EQ(page->itemsForType(DVDMenuItemTypeButton).size(), 4);
    EXPECT_EQ(templatePage(0)->titleItems().size(), 0);
    DVDMenu empty;
    EXPECT_EQ(empty.buttonForButtonType(DVDButtonTypeNext), nullptr);
}

TEST(DVDMenu, AspectFitAndFill)
{
    // For a 100x100 source the side ratios are 2 and 1. Fitting takes the smaller, giving 100x100
    // centred at x = 10 + (200 - 100) / 2 = 60. Filling takes the larger, giving 200x200 centred
    // at y = 20 + (100 - 200) / 2 = -30. The source's own origin plays no part.
    const QRectF container(10, 20, 200, 100);
    EXPECT_EQ(DVDMenu::scaleRectIn(QRectF(5, 5, 100, 100), container), QRectF(60, 20, 100, 100));
    EXPECT_EQ(DVDMenu::scaleRectFull(QRectF(0, 0, 100, 100), container), QRectF(10, -30, 200, 200));
    // Tiny factors stop at 0.01.
    EXPECT_NEAR(DVDMenu::scaleRectIn(QRectF(0, 0, 1, 1), QRectF(0, 0, 1000, 1000)).width(), 100, 1e-3);
}

TEST(DVDMenu, RectangleToDvdPixels)
{
    // Widths shrink by 720/854 = 0.843 and heights stay. Edges are rounded outwards, then the size
    // is cut down to even numbers: x from 100 to 300 becomes 84.3 to 252.9, so 84 to 253, and the
    // width 169 becomes 168. A height of 1 becomes 0 in the same way.
    DVDMenu page;
    page.setMenuSize(QSizeF(854, 480));
    const QSizeF ntsc(720, 480);
    struct Case {
        QRectF in, out;
    } cases[] = {
        {{100, 100, 200, 150}, {84, 100, 168, 150}},
        {{800, 400, 200, 150}, {674, 400, 46, 80}}, // cut at the frame's edge before even truncation
        {{-50, -20, 100, 60}, {0, 0, 42, 40}},
        {{10, 10, 1, 1}, {8, 10, 2, 0}},
        {{12, 10, 0.5, 0.5}, {10, 10, 0, 0}}, // integral width 1 becomes 0
        {{900, 100, 50, 50}, {}},              // beyond the frame
        {{100, 100, 0, 50}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(page.scaleRectFitSize(c.in, ntsc), c.out) << kv::stringFromRect(c.in).toStdString();
}

TEST(DVDMenu, HighlightPicturesAreClearExactlyInsideTheMask)
{
    DVDLibrary dvd;
    dvd.setAspectType(1);
    // The menu and the titles must be in place before updateDVDMenu(), since the page read from
    // menus() afterwards depends on both.
    dvd.setCurrentMenu(templatePage(2));
    dvd.setTitles(makeTitles(1)); // frame 0 valid, frame 1 without title
    dvd.updateDVDMenu();
    const auto page = dvd.menus().first();
    // A disabled frame with a jump keeps its button but gets no hole.
    auto disabled = page->items()[1];
    disabled->setJump(dvd.titles().first());
    disabled->setDisabled(true);
    EXPECT_TRUE(page->menuContent().contains(QStringLiteral("name=\"b01\"")));
    // The hole is the button's DVD rectangle (84, 100, 168, 150) drawn in by 10 on each side: 84 +
    // 10 = 94 and 168 - 20 = 148. It still counts y from the bottom.
    ASSERT_EQ(page->menuHightlightMask(), QList<QRectF>{QRectF(94, 110, 148, 130)});

    QTemporaryDir dir;
    ASSERT_TRUE(page->writeSubpictureImages(dir.path()));
    const std::pair<const char *, QColor> files[] = {{DVDMenu::kHighlightFile, QColor(51, 51, 179, 179)},
                                                     {DVDMenu::kSelectFile, QColor(255, 0, 0, 77)},
                                                     {DVDMenu::kImageFile, QColor(255, 255, 255, 18)}};
    for (const auto &[file, color] : files) {
        QImage png(dir.filePath(QLatin1String(file)));
        ASSERT_FALSE(png.isNull()) << file;
        // One known pixel format lets the values be compared exactly with rgba(), however the PNG
        // was stored.
        png = png.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(png.size(), QSize(720, 480));
        QSet<QRgb> colours;
        for (int y = 0; y < png.height(); ++y) {
            for (int x = 0; x < png.width(); ++x) {
                const QRgb px = png.pixel(x, y);
                colours.insert(px);
                // The mask in image rows: its top is 480 - 110 - 130 = 240 and its last row 369;
                // its columns run from 94 to 94 + 148 - 1 = 241. The ASSERTs below end the test at
                // the first wrong pixel instead of reporting thousands.
                const bool inside = x >= 94 && x <= 241 && y >= 240 && y <= 369;
                if (inside)
                    ASSERT_EQ(qAlpha(px), 0) << file << " " << x << "," << y;
                else
                    ASSERT_EQ(px, color.rgba()) << file << " " << x << "," << y;
            }
        }
        EXPECT_EQ(colours.size(), 2) << file; // hard edges: colour and clear only
    }
}

TEST(DVDMenu, PageWithoutJumpsIsPlainColour)
{
    DVDMenu page;
    page.setMenuSize(QSizeF(640, 480));
    // The frame has no jump, so it must give neither a button in the text nor a hole in the mask.
    // The spu element with its three picture names is written all the same.
    page.setItems({titleFrame(QRectF(100, 100, 200, 150))});
    EXPECT_EQ(page.menuContent(), QStringLiteral("<subpictures><stream><spu start=\"00:00:00.00\" highlight=\"menu_highlight.png\" "
                                                 "select=\"menu_select.png\" image=\"menu_image.png\" force=\"yes\">\n"
                                                 "</spu></stream></subpictures>"));
    EXPECT_TRUE(page.menuHightlightMask().isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.png"));
    ASSERT_TRUE(page.generatorImage(Qt::red, path, QSizeF(720, 576)));
    const QImage png(path);
    EXPECT_EQ(png.size(), QSize(720, 576));
    EXPECT_EQ(png.pixel(360, 300), QColor(Qt::red).rgba());
    // A missing folder is not created; the failed save is reported through the return value.
    EXPECT_FALSE(page.generatorImage(Qt::red, dir.filePath(QStringLiteral("missing/x.png")), QSizeF(720, 576)));
}

TEST(DVDMenu, PageDrawsBackgroundThenValidItems)
{
    QTemporaryDir dir;
    QImage background(64, 36, QImage::Format_RGB32);
    background.fill(QColor(0, 0, 200));
    ASSERT_TRUE(background.save(dir.filePath(QStringLiteral("bg.png"))));

    auto page = templatePage(1);
    page->setBackgroundResource(DVDMenuBackgroundResource::resourceWithPath(dir.filePath(QStringLiteral("bg.png"))));
    auto title = std::make_shared<FakeTitle>(true, QColor(0, 200, 0));
    page->items()[0]->setJump(title);
    // The time is handed on to the title unchanged, which lastTime confirms below. The small
    // background is stretched over the whole 854x480 page.
    const QImage picture = page->imageAtTime(1000000);
    ASSERT_EQ(picture.size(), QSize(854, 480));
    EXPECT_EQ(QColor(picture.pixel(10, 10)), QColor(0, 0, 200));
    // The frame (100, 100, 200, 150) from the bottom: its inside shows the title; the 5-point band
    // around it is clear, so the background shows there.
    EXPECT_EQ(QColor(picture.pixel(200, 480 - 175)), QColor(0, 200, 0));
    // x = 102 is 2 points inside the frame's left edge at 100, so it falls in the clear band.
    EXPECT_EQ(QColor(picture.pixel(102, 480 - 175)), QColor(0, 0, 200));
    EXPECT_EQ(title->lastTime, 1000000);
    // Buttons without jumps are not drawn at an ordinary time.
    EXPECT_EQ(QColor(picture.pixel(290, 480 - 65)), QColor(0, 0, 200));

    // A page whose background gives no picture is transparent under its items.
    DVDMenu bare;
    // Alpha has to be read directly here, because a QColor made from a pixel value ignores it.
    bare.setMenuSize(QSizeF(640, 480));
    EXPECT_EQ(qAlpha(bare.imageAtTime(0).pixel(5, 5)), 0);
}

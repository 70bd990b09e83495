// The dvdauthor and spumux control texts, against golden files.
#include "DVDTestSupport.h"

#include "dvdmake/DVDXmlWriter.h"

#include <gtest/gtest.h>

using namespace dvdtest;

namespace {

// The example page: one title frame, previous, next and play (item positions 0 to 3).
std::shared_ptr<DVDLibrary> onePageProject(int64_t aspect, int64_t format, int titles)
{
    // The page count follows from the titles, not from this function's name: the template has one
    // title frame, so titles = 1 gives one page and titles = 2 gives two. updateDVDMenu() comes
    // last because it builds the pages from the template and titles set before it.
    auto dvd = std::make_shared<DVDLibrary>();
    dvd->setAspectType(aspect);
    dvd->setFormat(format);
    // The template size is taken from the same aspect value as the project, so page and project
    // agree.
    dvd->setCurrentMenu(templatePage(1, DVDMenu::menuSizeForAspectType(aspect)));
    dvd->setTitles(makeTitles(titles));
    dvd->updateDVDMenu();
    return dvd;
}

} // namespace

TEST(DVDAuthor, OnePageWideNtscMatchesGolden)
{
    const auto dvd = onePageProject(1, 0, 1);
    const QString text = dvd->authorContent();
    EXPECT_EQ(text, golden(QStringLiteral("author-menu-169-ntsc.xml"), text));
    // The upper bound in "g4 gt 2" is the number of buttons that lead somewhere. With a single
    // page, previous and next have no target, which leaves the title frame and play.
    EXPECT_TRUE(text.contains(QStringLiteral("g1=1;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt 2 ) g4=1;")));
    // A button name is the page index followed by the item position, both from 0: b03 is page 0,
    // item 3, the play button. Items 1 and 2 have no jump and are left out, but the numbering
    // keeps their places.
    EXPECT_TRUE(text.contains(QStringLiteral("<button name=\"b00\"> jump title 1; </button><button name=\"b03\"> jump title 1; </button>")));
    // Setting g2=1 before the call matters to the root code, which resets g1 to 0 when g2 is 0.
    // After a title the page number in g1 therefore survives and the viewer returns to the same
    // page.
    EXPECT_TRUE(text.contains(QStringLiteral("<post>g2=1;g3=1; call menu entry root;</post>")));
}

TEST(DVDAuthor, TwoPagesStandardPalMatchesGolden)
{
    // Two titles over one title frame need two pages.
    const auto dvd = onePageProject(0, 1, 2);
    ASSERT_EQ(dvd->menus().size(), 2);
    const QString text = dvd->authorContent();
    EXPECT_EQ(text, golden(QStringLiteral("author-menu-43-pal.xml"), text));
    // File names count from 0 while jump targets count from 1, so menu0.dvd is the page reached by
    // "jump menu 1".
    EXPECT_TRUE(text.contains(QStringLiteral("<vob file=\"menu0.dvd\" />")));
    EXPECT_TRUE(text.contains(QStringLiteral("resolution=\"720x576\"")));
    // Page 1 moves on to page 2, page 2 back to page 1.
    const auto pages = text.split(QStringLiteral("<vob file=\"menu"));
    // Splitting at the marker leaves the text before the first page in pages[0], so page n is
    // pages[n] and two pages give three pieces. The last piece also holds everything after the
    // menus.
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[1].contains(QStringLiteral("<post>jump menu 2;</post>")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("<post>jump menu 1;</post>")));
    // Page 1's next button goes to page 2, page 2's previous button to page 1.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("<button name=\"b02\"> jump menu 2; </button>")));
    // b11 is page index 1, item 1 (previous); b02 above is page index 0, item 2 (next).
    EXPECT_TRUE(pages[2].contains(QStringLiteral("<button name=\"b11\"> jump menu 1; </button>")));
    // Root lines in page order, before the bound test.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "<pre>if (g2 == 0) g1=0; g2=0; if (g1 == 1) jump menu 1;if (g1 == 2) jump menu 2;if (g1 == 0 || g1 &gt; 2) jump menu 1;</pre>")));
}

TEST(DVDAuthor, NoMenuChainsTitlesAndLoopsOrStops)
{
    // No template is set, so there are no menu pages and the titles have to chain themselves.
    DVDLibrary dvd;
    dvd.setTitles(makeTitles(3));
    dvd.setLoopVideo(true);
    dvd.updateDVDMenu();
    const QString text = dvd.authorContent();
    EXPECT_EQ(text, golden(QStringLiteral("author-nomenu-43-ntsc.xml"), text));
    EXPECT_TRUE(text.contains(QStringLiteral("<vob file=\"title0.dvd\" /><post>jump title 2;</post>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<vob file=\"title1.dvd\" /><post>jump title 3;</post>")));
    // Looping takes a detour: the last title calls the root menu entry, and that entry, having no
    // page to show, jumps straight to title 1.
    EXPECT_TRUE(text.contains(QStringLiteral("<vob file=\"title2.dvd\" /><post>g2=1;g3=1; call menu entry root;</post>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<pgc entry=\"root\"><pre>if (g2 == 0) g1=0; g2=0; jump title 1;</pre></pgc>")));

    // Without loopVideo the last title stops; 16:9 PAL changes only the stream headers.
    dvd.setLoopVideo(false);
    // updateDVDMenu() is not called again: authorContent() picks up loop, aspect and format as
    // they stand at the call.
    dvd.setAspectType(1);
    dvd.setFormat(1);
    const QString stops = dvd.authorContent();
    EXPECT_EQ(stops, golden(QStringLiteral("author-nomenu-169-pal.xml"), stops));
    // The last post command clears g1 and names no target, so playback ends there.
    EXPECT_TRUE(stops.contains(QStringLiteral("<vob file=\"title2.dvd\" /><post>g1=0;</post>")));
    // Three titles but two video headers: the header does not repeat for each title.
    EXPECT_EQ(stops.count(QStringLiteral("<video aspect=\"16:9\" resolution=\"720x576\" />")), 2);
}

TEST(DVDAuthor, PlayOptions)
{
    auto dvd = onePageProject(1, 0, 2); // two pages of one title each
    // These options change the generated text without a new updateDVDMenu(), unlike titles and
    // template, which the pages depend on.
    dvd->setPlayFirstTitle(true);
    dvd->setMenuLoop(true);
    dvd->setPlayTitleSequence(true);
    const QString text = dvd->authorContent();
    EXPECT_TRUE(text.contains(QStringLiteral("<vmgm><fpc>g1=0;g2=0;g3=0;jump title 1;</fpc></vmgm>")));
    const auto pages = text.split(QStringLiteral("<vob file=\"menu"));
    ASSERT_EQ(pages.size(), 3);
    // With the menu loop on, a page jumps back to itself instead of moving on to the next.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("<post>jump menu 1;</post>")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("<post>jump menu 2;</post>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<vob file=\"title0.dvd\" /><post>jump title 2;</post>")));
    // The sequence runs title 1, title 2 and then back to the menu, because the last title has no
    // follower.
    EXPECT_TRUE(text.contains(QStringLiteral("<vob file=\"title1.dvd\" /><post>g2=1;g3=1; call menu entry root;</post>")));
}

TEST(DVDAuthor, PageWithoutJumpsHasNoButtons)
{
    // The template has two title frames but the project has no titles, so the page exists with
    // none of its items leading anywhere. The button bound drops to 0 and the action text of an
    // item is empty.
    DVDLibrary dvd;
    dvd.setCurrentMenu(templatePage(2));
    dvd.updateDVDMenu();
    const QString text = dvd.authorContent();
    EXPECT_TRUE(text.contains(QStringLiteral("g4 gt 0 )")));
    EXPECT_FALSE(text.contains(QStringLiteral("<button")));
    EXPECT_EQ(dvd.actionForButton(dvd.menus().first()->items().first()), QString());
}

TEST(DVDAuthor, SpumuxTextMatchesGolden)
{
    struct Case {
        int64_t aspect, format;
        const char *file;
    } cases[] = {{1, 0, "spumux-169-ntsc.xml"}, {0, 1, "spumux-43-pal.xml"}};
    for (const auto &c : cases) {
        // Two titles give two pages, and the second one is tested because its button names must
        // start with 1, not 0.
        const auto dvd = onePageProject(c.aspect, c.format, 2);
        const QString text = dvd->menus()[1]->menuContent();
        EXPECT_EQ(text, golden(QLatin1String(c.file), text)) << c.file;
        EXPECT_TRUE(text.startsWith(QStringLiteral(
            "<subpictures><stream><spu start=\"00:00:00.00\" highlight=\"menu_highlight.png\" select=\"menu_select.png\" "
            "image=\"menu_image.png\" force=\"yes\">\n")));
        EXPECT_TRUE(text.endsWith(QStringLiteral("</spu></stream></subpictures>")));
        // Second page: the title frame, the previous button and the play button (b10, b11, b13).
        EXPECT_EQ(text.count(QStringLiteral("<button")), 3);
        EXPECT_TRUE(text.contains(QStringLiteral("name=\"b11\"")));
    }
}

TEST(DVDAuthor, ButtonExampleInDvdPixels)
{
    const auto dvd = onePageProject(1, 0, 1);
    const auto page = dvd->menus().first();
    // The page is 854 wide and the target 720, a factor of about 0.843. So x 100 becomes 84.3 and
    // width 200 becomes 168.6, both cut down to whole pixels (84 and 168) rather than rounded. The
    // height is 480 on both sides and stays the same.
    EXPECT_EQ(page->scaleRectFitSize(QRectF(100, 100, 200, 150), QSizeF(720, 480)), QRectF(84, 100, 168, 150));
    // Vertical positions are flipped, since item frames count from the bottom and the control text
    // from the top: y0 = 480 - (100 + 150) = 230 and y1 = 480 - 100 = 380. On the other axis x1 =
    // 84 + 168 = 252.
    EXPECT_TRUE(page->menuContent().contains(
        QStringLiteral("<button name=\"b00\" x0=\"84\" y0=\"230\" x1=\"252\" y1=\"380\" />\n")));
    // The mask is the scaled rectangle drawn in by 10 on every side, not flipped: 84 + 10 = 94,
    // 100 + 10 = 110, 168 - 20 = 148, 150 - 20 = 130. The play button also jumps on this page but
    // adds no rectangle.
    EXPECT_EQ(page->menuHightlightMask(), QList<QRectF>{QRectF(94, 110, 148, 130)});
}

TEST(DVDAuthor, XmlWriterEscapes)
{
    DVDXmlWriter xml;
    // Inside an attribute the quote and the line break must be escaped too; a parser would
    // otherwise end the value early or turn the break into a space.
    xml.startElement(QStringLiteral("a"), {{QStringLiteral("v"), QStringLiteral("x\"<&>\n")}});
    // In running text quotes may stay as they are. The control character 1 is not allowed in XML
    // 1.0 and is dropped.
    xml.characters(QStringLiteral("1 < 2 & \"3\" > 0\x01"));
    xml.emptyElement(QStringLiteral("b"));
    // finish() closes the element "a", which was never ended by the caller.
    EXPECT_EQ(xml.finish(), QStringLiteral("<a v=\"x&quot;&lt;&amp;&gt;&#10;\">1 &lt; 2 &amp; \"3\" &gt; 0<b /></a>"));
}

// The application's DVD project set-up: the DVD output format, the default menu template,
// switching aspect and menu, keeping titles and pages in step, and the text and grid layouts.
#include "DVDTestFixtures.h"

#include "dvdmake/DVDLibrary.h"
#include "dvdmake/DVDLibraryResource.h"
#include "dvdmake/DVDMenu.h"
#include "dvdmake/DVDMenuItem.h"
#include "export/DVDLibraryExtention.h"
#include "export/DVDLibraryResourceExtention.h"
#include "export/DVDMenuExtention.h"
#include "export/DVDTitleData.h"
#include "export/MediaData.h"
#include "conversion/VCMovie.h"

#include <QDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

// A title that remembers the sizes it is sent.
class SizedTitle : public DVDTitleSource {
public:
    bool useVideoFrame() const override { return true; }
    void fillImageAtTime(int64_t, QPainter *) override {}
    // Sizes pile up in the order they arrive, so a test reads the last entry to learn which size
    // is in force after several menu changes. That entry exists just when at least one size was
    // sent.
    void setVideoSize(QSizeF size) override { sizes.append(size); }
    QList<QSizeF> sizes;
};

// The default frame serves the tests that look at item types and order and not at positions;
// layout tests hand in their own rectangle.
std::shared_ptr<DVDMenuItem> item(int64_t type, QRectF frame = QRectF(10, 10, 100, 50))
{
    auto result = std::make_shared<DVDMenuItem>();
    result->setType(type);
    result->setFrame(frame);
    return result;
}

// The item's own type says only that it is a button; which button it is (previous, play, next) is
// carried by its resource, so a button item needs both.
std::shared_ptr<DVDMenuItem> button(int64_t buttonType, QRectF frame)
{
    auto result = item(DVDMenuItemTypeButton, frame);
    result->setButtonResource(std::make_shared<DVDLibraryButtonResource>(buttonType, QStringLiteral("Button/x.png")));
    return result;
}

// Each entry is a separate object, so lists can be compared by pointer. These titles are not
// DVDTitleData, and validateTitles drops them; tests using them therefore call setTitles directly
// instead of going through updateDVDTitles.
DVDTitleList sizedTitles(int count)
{
    DVDTitleList titles;
    for (int k = 0; k < count; ++k)
        titles.append(std::make_shared<SizedTitle>());
    return titles;
}

// Returns the page held by the shared resource, not a copy. Tests may read and compare it but must
// not change it, since later tests get their expected values from the same resource.
std::shared_ptr<DVDMenu> defaultTemplate(int64_t aspect)
{
    return DVDLibraryResourceExtention::defaultMenuForAspectType(*DVDLibraryResource::share(), aspect);
}

} // namespace

// The first three values are set on the library; the others are what the output format must then
// contain.
struct FormatCase {
    int64_t format, aspect, bitrate;
    // The picture rate is the fraction framerate / frameTime: 30000 / 1001 gives about 29.97
    // pictures per second, 25 / 1 gives exactly 25.
    int width, height, framerate, frameTime;
    float aspectRatio;
    int videoBitrate;
};

// The names are matched to the cases by position, so a case inserted into the list below needs its
// name at the same place here. Cases past the fourth fall back to their index, such as Case4,
// which keeps the names unique as gtest requires.
std::string formatCaseName(const ::testing::TestParamInfo<FormatCase> &info)
{
    static const char *const names[] = {"NtscStandard", "PalWide", "OddValuesAsNtscStandard", "HugeBitrate"};
    return info.index < 4 ? names[info.index] : "Case" + std::to_string(info.index);
}

class DVDVideoFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DVDVideoFormat, FollowsStandardAspectAndBitrate)
{
    const FormatCase c = GetParam();
    DVDLibrary dvd;
    dvd.setFormat(c.format);
    dvd.setAspectType(c.aspect);
    dvd.setDvdBitrate(c.bitrate);
    const LMFFMovieFileOutputFormat f = DVDLibraryExtention::dvdVideoFormat(dvd);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.framerate, c.framerate);
    EXPECT_EQ(f.frameTime, c.frameTime);
    EXPECT_FLOAT_EQ(f.aspect, c.aspectRatio);
    // The library takes its rate in thousands of bits per second and the format wants bits: 8000
    // becomes 8000000.
    EXPECT_EQ(f.video_bitrate, c.videoBitrate);
    EXPECT_EQ(f.video_codec, int32_t(AV_CODEC_ID_MPEG2VIDEO));
    EXPECT_EQ(f.audio_codec, int32_t(AV_CODEC_ID_AC3));
    EXPECT_EQ(f.audio_bitrate, 448000);
    EXPECT_EQ(f.sample_rate, 48000);
    // Compared with the general default format instead of a fixed number, because the DVD set-up
    // is expected to leave the channel layout as it is there.
    EXPECT_EQ(f.channel_layout, lm_get_default_movie_file_ouput_format().channel_layout);
}

// In the last case 2^40 thousand bits per second would overflow the int field. The expected
// 2147483000 is 2147483 * 1000, the largest multiple of 1000 that fits below 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, DVDVideoFormat,
    ::testing::Values(FormatCase{0, 0, 8000, 720, 480, 30000, 1001, 4.0f / 3.0f, 8000000},
                      FormatCase{1, 1, 8000, 720, 576, 25, 1, 16.0f / 9.0f, 8000000},
                      // Other values: NTSC and 4:3; an absurd bit rate stays in range.
                      FormatCase{5, 2, 6000, 720, 480, 30000, 1001, 4.0f / 3.0f, 6000000},
                      FormatCase{-1, -1, int64_t(1) << 40, 720, 480, 30000, 1001, 4.0f / 3.0f, 2147483000}),
    formatCaseName);

// The default template is "Cartoon" "10" of the asked aspect; switching the menu off and on
// removes it and installs it again (a copy: the library's page is never changed).
TEST(DVDProjectSetup, MenuSwitchUsesTheDefaultTemplate)
{
    for (const int64_t aspect : {0, 1}) {
        const auto prototype = defaultTemplate(aspect);
        ASSERT_NE(prototype, nullptr) << aspect;
        EXPECT_EQ(prototype->category(), QStringLiteral("Cartoon"));
        EXPECT_EQ(prototype->name(), QStringLiteral("10"));
        EXPECT_EQ(prototype->aspectType(), aspect);

        DVDLibrary dvd;
        // The aspect has to be set before the menu is switched on, because that call gets nothing
        // but the library and picks the template from its aspect.
        dvd.setAspectType(aspect);
        dvd.setTitles(sizedTitles(2));
        // A library that has not been given a menu counts as disabled, even though it already
        // holds titles.
        EXPECT_TRUE(DVDLibraryExtention::isDVDMenuDisabled(dvd));
        DVDLibraryExtention::setIsDVDMenuDisabled(dvd, false);
        ASSERT_NE(dvd.currentMenu(), nullptr);
        EXPECT_FALSE(DVDLibraryExtention::isDVDMenuDisabled(dvd));
        EXPECT_EQ(dvd.currentMenu()->identifier(), prototype->identifier());
        // Same identifier but a different object: this pair of checks is what shows that a copy
        // was installed.
        EXPECT_NE(dvd.currentMenu(), prototype);
        EXPECT_EQ(dvd.aspectType(), aspect);
        EXPECT_FALSE(dvd.menus().isEmpty());
        // The capacity is the number of title items on one template page, not the number of titles
        // in the project; without a menu it is 0, as checked further down.
        EXPECT_EQ(DVDLibraryExtention::maxTitleCount(dvd), prototype->titleItems().size());

        DVDLibraryExtention::setIsDVDMenuDisabled(dvd, true);
        EXPECT_TRUE(DVDLibraryExtention::isDVDMenuDisabled(dvd));
        EXPECT_EQ(dvd.currentMenu(), nullptr);
        EXPECT_TRUE(dvd.menus().isEmpty());
        EXPECT_EQ(dvd.aspectType(), aspect);
        EXPECT_EQ(DVDLibraryExtention::maxTitleCount(dvd), 0);
    }
}

// Switching aspect with a menu: every page becomes a page of the new aspect's template
// (size, items, background, name), keeping its duration; the titles get the new page size.
TEST(DVDProjectSetup, AspectSwitchRebuildsEveryPage)
{
    DVDLibrary dvd;
    const DVDTitleList titles = sizedTitles(7);
    dvd.setTitles(titles);
    // The titles are already in place, so installing the menu also lays out the pages that the
    // following lines rely on.
    DVDLibraryExtention::updateDVDAspectMenu(dvd, 0, true);
    ASSERT_FALSE(dvd.menus().isEmpty());
    const auto firstPage = dvd.menus().first();
    // Marks this page, so that a rebuild which reset the duration would be noticed.
    firstPage->setDuration(9);

    DVDLibraryExtention::updateDVDAspect(dvd, 1);
    const auto wide = defaultTemplate(1);
    EXPECT_EQ(dvd.aspectType(), 1);
    ASSERT_NE(dvd.currentMenu(), nullptr);
    EXPECT_EQ(dvd.currentMenu()->aspectType(), 1);
    ASSERT_FALSE(dvd.menus().isEmpty());
    // The page object itself must survive the switch: its contents are replaced in place, so a
    // pointer taken before the switch stays valid for the project.
    EXPECT_EQ(dvd.menus().first(), firstPage);
    EXPECT_EQ(firstPage->duration(), 9);
    for (const auto &page : dvd.menus()) {
        // 480 * 16 / 9 is 853.3, and the wide page is 854 wide.
        EXPECT_EQ(page->menuSize(), QSizeF(854, 480));
        EXPECT_EQ(page->identifier(), wide->identifier());
        EXPECT_EQ(page->backgroundResource(), wide->backgroundResource());
    }
    // The titles were sent a size for the first aspect too, so only the newest entry tells whether
    // the switch reached them.
    for (const auto &title : titles)
        EXPECT_EQ(std::static_pointer_cast<SizedTitle>(title)->sizes.last(), QSizeF(854, 480));
}

// An aspect without a template: the project takes the aspect without menu, and no page of the
// other aspect is left behind.
TEST(DVDProjectSetup, AspectWithoutTemplateKeepsNoPageOfTheOtherAspect)
{
    kvtest::FixtureDir dir;
    // An existing but empty template folder gives a resource that loads without offering a single
    // menu.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Menu")));
    auto empty = std::make_shared<DVDLibraryResource>(dir.path());
    empty->load();
    ASSERT_TRUE(empty->menus().isEmpty());

    DVDLibrary dvd;
    const DVDTitleList titles = sizedTitles(2);
    dvd.setTitles(titles);
    DVDLibraryExtention::updateDVDAspectMenu(dvd, 0, true);
    // Without pages at this point, the check for an empty page list after the switch would prove
    // nothing.
    ASSERT_FALSE(dvd.menus().isEmpty());

    // The last argument takes the place of the shared resource, which does have a template for
    // this aspect.
    DVDLibraryExtention::updateDVDAspectMenu(dvd, 1, true, empty);
    EXPECT_EQ(dvd.aspectType(), 1);
    EXPECT_EQ(dvd.currentMenu(), nullptr);
    EXPECT_TRUE(dvd.menus().isEmpty());
    // The page size follows from the aspect alone, so the titles are resized even when no menu is
    // there to supply one.
    for (const auto &title : titles)
        EXPECT_EQ(std::static_pointer_cast<SizedTitle>(title)->sizes.last(), QSizeF(854, 480));
    EXPECT_EQ(DVDLibraryExtention::dvdVideoFormat(dvd).aspect, 16.0f / 9.0f);
}

// Only titles with a clip are kept; handing the same list again changes nothing.
TEST(DVDProjectSetup, TitlesAreValidatedAndKeptInStep)
{
    kvtest::FixtureDir dir;
    const QString clip = dvdapptest::timeCodedClip(dir, QStringLiteral("a.mp4"), 1.0, 0, 0);
    auto good = std::make_shared<DVDTitleData>();
    good->addMediaData(MediaData::mediaDataWithPath(clip));
    auto noClip = std::make_shared<DVDTitleData>();
    // Nothing is created at this path, so the title has a media entry but no clip behind it.
    noClip->addMediaData(MediaData::mediaDataWithPath(dir.file(QStringLiteral("missing.mp4"))));
    auto empty = std::make_shared<DVDTitleData>();
    // One title that must stay and three that must go for different reasons: a missing file, no
    // media at all, and a title of another class.
    const DVDTitleList handed{good, noClip, empty, std::make_shared<SizedTitle>()};

    EXPECT_EQ(DVDLibraryExtention::validateTitles(handed), DVDTitleList{good});

    DVDLibrary dvd;
    DVDLibraryExtention::updateDVDAspectMenu(dvd, 0, true);
    DVDLibraryExtention::updateDVDTitles(dvd, handed);
    EXPECT_EQ(dvd.titles(), DVDTitleList{good});
    // The list as handed over is remembered unfiltered next to the valid titles, so the two may
    // differ in length.
    EXPECT_EQ(DVDLibraryExtention::originTitleData(dvd), handed);
    ASSERT_EQ(dvd.menus().size(), 1);
    const auto page = dvd.menus().first();
    // The lists hold shared pointers and compare by address. A second layout that made equal but
    // new items would therefore fail the comparison at the end.
    const auto items = page->items();
    const auto firstTitleItem = page->titleItems().first();
    EXPECT_EQ(firstTitleItem->jumpTitle(), good);

    DVDLibraryExtention::updateDVDTitles(dvd, handed);
    ASSERT_EQ(dvd.menus().size(), 1);
    EXPECT_EQ(dvd.menus().first(), page);
    EXPECT_EQ(page->items(), items); // not laid out again
}

// The last page's text items beyond its valid title items are disabled.
TEST(DVDProjectSetup, TextItemsBeyondTheTitlesAreDisabled)
{
    auto page = std::make_shared<DVDMenu>();
    QList<std::shared_ptr<DVDMenuItem>> items;
    QList<std::shared_ptr<DVDMenuItem>> texts;
    for (int k = 0; k < 4; ++k) {
        auto frame = item(DVDMenuItemTypeTitleFrame);
        // Frames 0 and 1 lead to a title, frames 2 and 3 stay without one. Two valid title items
        // mean that texts 0 and 1 stay enabled and texts 2 and 3 are switched off.
        if (k < 2)
            frame->setJump(std::shared_ptr<DVDTitleSource>(std::make_shared<SizedTitle>()));
        items.append(frame);
    }
    for (int k = 0; k < 4; ++k) {
        texts.append(item(DVDMenuItemTypeText));
        items.append(texts.last());
    }
    page->setItems(items);
    DVDLibraryExtention::disableTextItemForMenu(page);
    EXPECT_FALSE(texts[0]->disabled());
    EXPECT_FALSE(texts[1]->disabled());
    EXPECT_TRUE(texts[2]->disabled());
    EXPECT_TRUE(texts[3]->disabled());
    // A null page is accepted; returning normally is the whole check.
    DVDLibraryExtention::disableTextItemForMenu(nullptr);
}

// A new template takes over the current one's duration and music; the library's page stays as
// it was.
TEST(DVDProjectSetup, ReplacingTheTemplateKeepsDurationAndMusic)
{
    const auto standard = defaultTemplate(0);
    const auto wide = defaultTemplate(1);
    // Read before any replacement, because the current menu's 22 is about to be carried over to a
    // page made from this template.
    const double libraryDuration = wide->duration();
    DVDLibrary dvd;
    DVDLibraryExtention::replaceCurrentMenu(dvd, standard);
    ASSERT_NE(dvd.currentMenu(), nullptr);
    dvd.currentMenu()->setDuration(22);
    dvd.currentMenu()->setMusic(QStringLiteral("music"));

    DVDLibraryExtention::replaceCurrentMenu(dvd, wide);
    // The project takes its aspect from the template it is given, without a separate call to set
    // it.
    EXPECT_EQ(dvd.aspectType(), 1);
    EXPECT_EQ(dvd.currentMenu()->identifier(), wide->identifier());
    EXPECT_EQ(dvd.currentMenu()->duration(), 22);
    EXPECT_EQ(dvd.currentMenu()->music().toString(), QStringLiteral("music"));
    EXPECT_EQ(wide->duration(), libraryDuration);
    EXPECT_FALSE(wide->music().isValid());

    // A null template removes the menu, but the aspect stays that of the last one.
    DVDLibraryExtention::replaceCurrentMenu(dvd, nullptr);
    EXPECT_EQ(dvd.currentMenu(), nullptr);
    EXPECT_EQ(dvd.aspectType(), 1);
}

// Five titles use a 3 x 3 grid. Gaps are 5 wide and a strip of 70 at the bottom stays free, so a
// cell is (640 - 4 * 5) / 3 = 206.7 wide and (480 - 4 * 5 - 70) / 3 = 130 high. Rows fill from the
// top while y counts from the bottom edge: index 4 is the middle cell, with y = 480 - 2 * 135 =
// 210.
TEST(DVDProjectSetup, GridRectangles)
{
    const QSizeF page(640, 480);
    const double w = (640.0 - 20) / 3;
    const double h = (480.0 - 20 - 70) / 3;
    EXPECT_EQ(DVDMenuExtention::rectForMenuItemIndex(4, 5, page), QRectF(w + 10, 480 - 2 * (5 + h), w, h));
    // A single title takes the whole area: 640 - 2 * 5 = 630 wide, 480 - 2 * 5 - 70 = 400 high,
    // and 70 + 5 = 75 above the bottom edge.
    EXPECT_EQ(DVDMenuExtention::rectForMenuItemIndex(0, 1, page), QRectF(5, 75, 630, 400));
    // 16 titles: a 4 x 4 grid; the last cell in the bottom-right corner above the strip.
    const QRectF last = DVDMenuExtention::rectForMenuItemIndex(15, 16, page);
    EXPECT_DOUBLE_EQ(last.x() + last.width(), 640 - 5);
    // A cell is (480 - 25 - 70) / 4 = 96.25 high, so the fourth row starts at 480 - 4 * 101.25 =
    // 75, the same lower edge as for a single title.
    EXPECT_DOUBLE_EQ(last.y(), 480 - 4 * (5 + (480.0 - 25 - 70) / 4));
}

TEST(DVDProjectSetup, TextMenuLayout)
{
    DVDMenu page;
    page.setMenuSize(QSizeF(640, 480));
    // Index 7 lies 270 to the right of index 0 and 140 below it; as y counts from the bottom edge,
    // that is 370 - 140 = 230.
    EXPECT_EQ(DVDMenuExtention::getTextRectWithIndex(page, 7, 10), QRectF(320, 230, 200, 50));
    EXPECT_EQ(DVDMenuExtention::getTextRectWithIndex(page, 0, 10), QRectF(50, 370, 200, 50));

    const auto previous = button(DVDButtonTypePrevious, QRectF(200, 30, 80, 50));
    const auto play = button(DVDButtonTypePlay, QRectF(300, 30, 80, 50));
    // This button is less high than the other two, so the test can tell centring from aligning at
    // the lower edge.
    const auto next = button(DVDButtonTypeNext, QRectF(400, 30, 80, 40));
    // The buttons are mixed in between the other items, so removing those must not depend on where
    // they stand in the list.
    page.setItems({item(DVDMenuItemTypeTitleFrame), previous, item(DVDMenuItemTypeTextTitle), play,
                   item(DVDMenuItemTypeText), next});
    EXPECT_TRUE(DVDMenuExtention::isTextMenu(page));
    EXPECT_EQ(DVDMenuExtention::maxTitleCount(page), 2);
    DVDMenuExtention::setTextTitleCount(page, 3);
    ASSERT_EQ(page.items().size(), 3);
    EXPECT_EQ(page.items()[0], previous);
    // The buttons keep their sizes and are moved in place, which is why the test's own pointers
    // show the new frames. All are centred on y = 35, half of the 70 strip: 10 + 50 / 2 and 15 +
    // 40 / 2. Their left edges are 115 apart: 170, 285, 400.
    EXPECT_EQ(previous->frame(), QRectF(170, 10, 80, 50));
    EXPECT_EQ(play->frame(), QRectF(285, 10, 80, 50));
    EXPECT_EQ(next->frame(), QRectF(400, 15, 80, 40));
    EXPECT_FALSE(DVDMenuExtention::isTextMenu(page));
    EXPECT_EQ(DVDMenuExtention::maxTitleCount(page), 0);
}

// The application's titles go into a project archive with their media: the project read back
// authors the same disc and draws the same menu, and its title still plays its clip.
TEST(DVDProjectSetup, ProjectWithApplicationTitlesSurvivesAnArchive)
{
    kvtest::FixtureDir dir;
    const QString clip = dvdapptest::timeCodedClip(dir, QStringLiteral("clip.mp4"), 2.0, 100, 50, 25, 160, 90);
    ASSERT_FALSE(clip.isEmpty());
    const auto prototype = DVDLibraryResource::share()->dvdMenuForIdentifier(QStringLiteral("Cartoon:10:1"));
    ASSERT_TRUE(prototype);
    auto dvd = std::make_shared<DVDLibrary>();
    dvd->setAspectType(1);
    dvd->setFormat(1);
    dvd->setDvdBitrate(8000);
    // The project gets a copy because laying out titles changes the page, and the shared resource
    // must keep its own.
    dvd->setCurrentMenu(prototype->copy());
    auto title = std::make_shared<DVDTitleData>();
    title->setName(QStringLiteral("Trip"));
    title->addMediaData(MediaData::mediaDataWithPath(clip));
    // The title needs its media before this call, since titles without a clip are filtered out.
    // The call also records the handed list, which the archive check below looks at.
    DVDLibraryExtention::updateDVDTitles(*dvd, {title});

    QString error;
    const QByteArray data = dvd->archivedData(&error);
    ASSERT_FALSE(data.isEmpty()) << qPrintable(error);
    const auto copy = DVDLibrary::libraryWithData(data, &error);
    ASSERT_TRUE(copy) << qPrintable(error);
    ASSERT_EQ(copy->titles().size(), 1);
    // The library holds titles by their base class, so the cast shows that reading the archive
    // recreated the application's own type and not merely some title.
    const auto restored = std::dynamic_pointer_cast<DVDTitleData>(copy->titles().first());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->name(), QStringLiteral("Trip"));
    ASSERT_EQ(restored->vcmovies().size(), 1);
    // No title was dropped here, so the handed list and the valid list must hold the same restored
    // objects, not two sets of copies.
    EXPECT_EQ(DVDLibraryExtention::originTitleData(*copy), copy->titles());
    EXPECT_EQ(copy->authorContent(), dvd->authorContent());
    ASSERT_EQ(copy->menus().size(), dvd->menus().size());
    EXPECT_EQ(copy->menus().first()->menuContent(), dvd->menus().first()->menuContent());
    EXPECT_EQ(copy->menus().first()->thumbnailImage(), dvd->menus().first()->thumbnailImage());
}

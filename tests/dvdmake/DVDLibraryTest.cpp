/*
 * Checks how a project turns a template page and a list of titles into linked menu pages, and how
 * it derives video settings and tool tasks. The page tests call updateDVDMenu() after changing
 * template or titles and before reading menus(), because that call fills the pages and hands the
 * titles their size. Several tests compare the sizes list of FakeTitle with a list of one entry,
 * so a second size for the same title would fail as well as a wrong one.
 */
#include "DVDTestSupport.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace dvdtest;

namespace {

// Gives null when the item leads to no title, which the tests compare directly with an expected
// null.
std::shared_ptr<DVDTitleSource> jumpOf(const std::shared_ptr<DVDMenuItem> &item) { return item->jumpTitle(); }

} // namespace

TEST(DVDLibrary, NoTitlesGiveOnePageWithEveryJumpEmpty)
{
    DVDLibrary dvd;
    dvd.setCurrentMenu(templatePage(3));
    dvd.updateDVDMenu();
    // Even without titles a template gives one page, not zero.
    ASSERT_EQ(dvd.menus().size(), 1);
    const auto page = dvd.menus().first();
    // The page keeps a plain pointer back to its project.
    EXPECT_EQ(page->dvd(), &dvd);
    for (const auto &item : page->items())
        EXPECT_FALSE(item->hasJump());
}

TEST(DVDLibrary, SevenTitlesOverThreeFramesGiveThreeLinkedPages)
{
    DVDLibrary dvd;
    dvd.setCurrentMenu(templatePage(3));
    const auto titles = makeTitles(7);
    dvd.setTitles(titles);
    dvd.updateDVDMenu();
    const auto pages = dvd.menus();
    ASSERT_EQ(pages.size(), 3);
    for (int p = 0; p < 3; ++p) {
        const auto items = pages[p]->titleItems();
        for (int k = 0; k < 3; ++k) {
            // Titles fill the frames in order across pages. On the last page (p = 2) k = 0 gives t
            // = 6, the seventh title, while t = 7 and 8 are past the end and leave their frames
            // without a jump.
            const int t = p * 3 + k;
            EXPECT_EQ(jumpOf(items[k]), t < 7 ? titles[t] : nullptr) << p << k;
        }
        // Play starts the first title of its own page: titles 0, 3 and 6 for the three pages.
        EXPECT_EQ(pages[p]->buttonForButtonType(DVDButtonTypePlay)->jumpTitle(), titles[p * 3]);
        // Pages are fresh copies, not the template itself.
        EXPECT_NE(pages[p], dvd.currentMenu());
    }
    // The buttons do not wrap around: the first page has no previous target and the last page no
    // next target.
    EXPECT_FALSE(pages[0]->buttonForButtonType(DVDButtonTypePrevious)->hasJump());
    EXPECT_EQ(pages[0]->buttonForButtonType(DVDButtonTypeNext)->jumpMenu(), pages[1]);
    EXPECT_EQ(pages[1]->buttonForButtonType(DVDButtonTypePrevious)->jumpMenu(), pages[0]);
    EXPECT_EQ(pages[1]->buttonForButtonType(DVDButtonTypeNext)->jumpMenu(), pages[2]);
    EXPECT_FALSE(pages[2]->buttonForButtonType(DVDButtonTypeNext)->hasJump());
    // The size is the menu page's 854 x 480, not the 720 x 480 of the video, and it arrives once
    // per title although there are three pages.
    for (const auto &title : titles)
        EXPECT_EQ(static_cast<FakeTitle *>(title.get())->sizes, QList<QSizeF>{QSizeF(854, 480)});
    // The template page itself gets no jumps.
    for (const auto &item : dvd.currentMenu()->items())
        EXPECT_FALSE(item->hasJump());
}

TEST(DVDLibrary, WithoutMenuEveryTitleGetsTheAspectsSize)
{
    for (int64_t aspect : {0, 1}) {
        DVDLibrary dvd;
        // With no template to take a size from, the project's aspect type decides it.
        dvd.setAspectType(aspect);
        const auto titles = makeTitles(2);
        dvd.setTitles(titles);
        dvd.updateDVDMenu();
        EXPECT_TRUE(dvd.menus().isEmpty());
        for (const auto &title : titles)
            EXPECT_EQ(static_cast<FakeTitle *>(title.get())->sizes,
                      QList<QSizeF>{aspect == 0 ? QSizeF(640, 480) : QSizeF(854, 480)});
    }
}

TEST(DVDLibrary, TemplateWithoutTitleFramesEndsAfterOnePage)
{
    DVDLibrary dvd;
    // No title frame means no page can take up a title, so the title count alone must not decide
    // when to stop adding pages.
    dvd.setCurrentMenu(templatePage(0, QSizeF(640, 480)));
    const auto titles = makeTitles(3);
    dvd.setTitles(titles);
    dvd.updateDVDMenu(); // used to add pages for ever
    ASSERT_EQ(dvd.menus().size(), 1);
    // Play has no first title to start, as nothing was placed on the page; the titles still
    // receive their size.
    EXPECT_FALSE(dvd.menus().first()->buttonForButtonType(DVDButtonTypePlay)->hasJump());
    for (const auto &title : titles)
        EXPECT_EQ(static_cast<FakeTitle *>(title.get())->sizes, QList<QSizeF>{QSizeF(640, 480)});
}

TEST(DVDLibrary, ExistingPagesAreReusedOnlyWhenTheyHaveTheTemplatesAspect)
{
    DVDLibrary dvd;
    dvd.setCurrentMenu(templatePage(1));
    dvd.setTitles(makeTitles(2));
    dvd.updateDVDMenu();
    // This copy of the list keeps the pages alive, so they can still be examined after the project
    // has dropped them.
    const auto first = dvd.menus();
    ASSERT_EQ(first.size(), 2);

    // Same aspect, other template: the pages are kept, only added pages come from the new one.
    auto other = templatePage(1);
    other->setName(QStringLiteral("Other"));
    dvd.setCurrentMenu(other);
    // A third title needs one page more than before, and that one is made from the new template.
    dvd.setTitles(makeTitles(3));
    dvd.updateDVDMenu();
    ASSERT_EQ(dvd.menus().size(), 3);
    EXPECT_EQ(dvd.menus()[0], first[0]);
    EXPECT_EQ(dvd.menus()[1], first[1]);
    EXPECT_EQ(dvd.menus()[2]->name(), QStringLiteral("Other"));

    // Other aspect: no page of the old aspect stays.
    dvd.setCurrentMenu(templatePage(1, QSizeF(640, 480)));
    // The kept pages are 16:9 and the template is now 4:3, so all three are replaced.
    dvd.updateDVDMenu();
    ASSERT_EQ(dvd.menus().size(), 3);
    for (const auto &page : dvd.menus())
        EXPECT_EQ(page->aspectType(), 0);
    // Dropped pages no longer point at the project.
    EXPECT_EQ(first[0]->dvd(), nullptr);

    // No template: no pages at all.
    dvd.setCurrentMenu(nullptr);
    dvd.updateDVDMenu();
    EXPECT_TRUE(dvd.menus().isEmpty());
}

TEST(DVDLibrary, FrameSizeAndTimebaseFollowTheStandard)
{
    // The timebase is the length of a frame in seconds as a fraction: 1001/30000 is about 29.97
    // frames per second, 1/25 is 25. Format 1 alone selects the 576-line size; the unknown values
    // 2 and -1 fall back to the same result as 0.
    struct Case {
        int64_t format;
        QSizeF size;
        double num, den;
    } cases[] = {{0, {720, 480}, 1001, 30000}, {1, {720, 576}, 1, 25}, {2, {720, 480}, 1001, 30000}, {-1, {720, 480}, 1001, 30000}};
    for (const auto &c : cases) {
        DVDLibrary dvd;
        dvd.setFormat(c.format);
        EXPECT_EQ(dvd.dvdVideoSize(), c.size) << c.format;
        EXPECT_EQ(dvd.dvdVideoTimebase(), std::make_pair(c.num, c.den)) << c.format;
    }
}

TEST(DVDLibrary, CustomDataAndToolTask)
{
    DVDLibrary dvd;
    dvd.setObject(QVariant::fromValue(makeTitles(2)), QStringLiteral("originTitleData"));
    EXPECT_EQ(dvd.objectForKey(QStringLiteral("originTitleData")).value<DVDTitleList>().size(), 2);
    // Storing an invalid QVariant removes the key instead of keeping an empty entry.
    dvd.setObject(QVariant(), QStringLiteral("originTitleData"));
    EXPECT_FALSE(dvd.customDataStorage().contains(QStringLiteral("originTitleData")));

    dvd.setFormat(1);
    // The task is only prepared here, never started: its program, arguments, folder and
    // environment are examined.
    const auto task = dvd.task(QStringLiteral("spumux"), QStringLiteral("/tmp"), {QStringLiteral("menu.xml")});
    EXPECT_TRUE(QFileInfo(task->program()).isAbsolute());
    EXPECT_EQ(task->arguments(), QStringList{QStringLiteral("menu.xml")});
    EXPECT_EQ(task->workingDirectory(), QStringLiteral("/tmp"));
    // The environment holds this one variable, so a started tool would not inherit the rest, such
    // as PATH. That goes with the absolute program path checked above.
    EXPECT_EQ(task->processEnvironment().keys(), QStringList{QStringLiteral("VIDEO_FORMAT")});
    EXPECT_EQ(task->processEnvironment().value(QStringLiteral("VIDEO_FORMAT")), QStringLiteral("PAL"));
    // A name with folder parts yields an empty path, even where such a program exists.
    EXPECT_TRUE(DVDLibrary::toolPath(QStringLiteral("../bin/sh")).isEmpty());
}

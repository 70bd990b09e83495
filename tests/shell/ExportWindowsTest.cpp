// The export windows without an export: the window's rules (output paths, the DVD estimate,
// the advice, the disc status, the name checks), the popover's rows, the progress window's
// display, the template tiles and the export window's panes, heights and checks.
#include "platform/ui/Popover.h"
#include "shell/ExportMenuViewController.h"
#include "shell/ExportWndController.h"
#include "shell/ExportWndRules.h"
#include "shell/ProgressWndController.h"
#include "shell/SingleMenuView.h"

#include "dvdmake/DVDBurn.h"
#include "dvdmake/DVDLibraryResource.h"
#include "dvdmake/DVDMenu.h"
#include "export/BurnWorkflowFixtures.h"
#include "platform/disc/DiscDevice.h"
#include "timeline/model/ProjectGlobals.h"

#include "support/WidgetTestSupport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace rules = ExportWndRules;

namespace {

// Answers the window's delegate calls and records them.
struct RecordingDelegate : ExportMenuViewControllerDelegate, ExportWndControllerDelegate {
    // The calls in the order they came, so a test can check the sequence as well as the names.
    QStringList calls;
    // Seconds. The window works out its DVD size estimate from this value.
    float length = 60;
    void closeExportMenu() override { calls << QStringLiteral("closeExportMenu"); }
    void ExportBurnDVD() override { calls << QStringLiteral("ExportBurnDVD"); }
    void ExportiTunes() override { calls << QStringLiteral("ExportiTunes"); }
    void ExportMovie() override { calls << QStringLiteral("ExportMovie"); }
    void ExportFacebook() override { calls << QStringLiteral("ExportFacebook"); }
    void ExportYouTube() override { calls << QStringLiteral("ExportYouTube"); }
    void startConverting() override { calls << QStringLiteral("startConverting"); }
    float getVideoLength() override { return length; }
};

// Stands in for the check whether a path exists, so the naming rules run without touching the
// disk. The set is copied into the returned function, which outlives this call.
std::function<bool(const QString &)> existing(const QStringList &paths)
{
    const QSet<QString> set(paths.begin(), paths.end());
    return [set](const QString &path) { return set.contains(path); };
}

} // namespace

// --- rules ----------------------------------------------------------------------------------

TEST(ExportWndRulesTest, MovieOutputPathsAreNumberedPastExistingFiles)
{
    // The ending typed by the user is replaced with .mov before the search for a free name:
    // "Trip.mp4" with Trip.mov and Trip_1.mov there gives Trip_2.mov. Only the last ending goes,
    // so "my.trip.mov" keeps its inner dot.
    const struct {
        QString name;
        QStringList there;
        QString expected;
    } cases[] = {
        {QStringLiteral("Trip.mp4"), {}, QStringLiteral("/F/Trip.mov")},
        {QStringLiteral("Trip.mp4"), {QStringLiteral("/F/Trip.mov"), QStringLiteral("/F/Trip_1.mov")}, QStringLiteral("/F/Trip_2.mov")},
        {QStringLiteral("Trip"), {QStringLiteral("/F/Trip.mov")}, QStringLiteral("/F/Trip_1.mov")},
        {QStringLiteral("my.trip.mov"), {}, QStringLiteral("/F/my.trip.mov")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rules::movieOutputPath(QStringLiteral("/F"), c.name, existing(c.there)), c.expected) << qPrintable(c.name);
}

TEST(ExportWndRulesTest, DvdOutputPathsByKind)
{
    // Kind 0 burns to a disc and has no path, 1 is a folder, 2 a .dvdmedia bundle and 3 an .iso
    // image. The number goes before the ending, as in Holiday_1.dvdmedia.
    const struct {
        int kind;
        QStringList there;
        QString expected;
    } cases[] = {
        {0, {}, QString()},
        {1, {}, QStringLiteral("/F/Holiday")},
        {1, {QStringLiteral("/F/Holiday")}, QStringLiteral("/F/Holiday_1")},
        {2, {}, QStringLiteral("/F/Holiday.dvdmedia")},
        {2, {QStringLiteral("/F/Holiday.dvdmedia")}, QStringLiteral("/F/Holiday_1.dvdmedia")},
        {3, {QStringLiteral("/F/Holiday.iso"), QStringLiteral("/F/Holiday_1.iso")}, QStringLiteral("/F/Holiday_2.iso")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rules::dvdOutputPath(c.kind, QStringLiteral("/F"), QStringLiteral("Holiday"), existing(c.there)), c.expected)
            << "kind " << c.kind;
}

TEST(ExportWndRulesTest, DvdSizeEstimate)
{
    // Each second counts as 1.024 * 1048576 bytes, so a minute is 64424509 after the fraction is
    // cut. The cut comes last: ten minutes are 644245094, not ten times the figure for one.
    const int64_t minute = int64_t(60 * 1048576 * 1.024);
    EXPECT_EQ(rules::totalUsedSpace(60), minute);
    EXPECT_EQ(rules::totalUsedSpace(600), int64_t(600 * 1048576 * 1.024));
    EXPECT_EQ(rules::totalUsedSpace(0), 0);
}

TEST(ExportWndRulesTest, DestinationTextsAndResolutionAdvice)
{
    const QSizeF hd(1280, 720);
    // The arguments are destination, format index and picture size. Only the movie destination,
    // code 2, with a device format from 1 to 3 adds advice to the size.
    EXPECT_EQ(rules::resolutionText(2, 2, hd),
              QStringLiteral("1280*720 , the best resolution for iPad is 1280*720, 960*540 or 640*360 ."));
    EXPECT_EQ(rules::resolutionText(2, 1, hd),
              QStringLiteral("1280*720 , the best resolution for iPhone is 1280*720, 960*540 or 640*360 ."));
    // The size is cut to whole numbers, and resolutions above it are left out of the advice: at
    // 960*540 the list no longer offers 1280*720.
    EXPECT_EQ(rules::resolutionText(2, 3, QSizeF(960.7, 540.2)),
              QStringLiteral("960*540 , the best resolution for Apple TV is 960*540 or 640*360 ."));
    for (int code : {1, 3, 4})
        EXPECT_EQ(rules::resolutionText(code, 0, hd), QStringLiteral("1280*720"));
    // Format 0 names no device, so even the movie destination shows the bare size.
    EXPECT_EQ(rules::resolutionText(2, 0, hd), QStringLiteral("1280*720"));
    EXPECT_TRUE(rules::resolutionText(0, 0, hd).isEmpty());

    // The code of a destination is also its place in this table. The DVD has no icon, caption or
    // formats, as it uses a pane of its own.
    const struct {
        int code;
        const char *title, *icon, *caption;
        int formats;
    } destinations[] = {{0, "DVD", "", "", 0},
                        {1, "iTunes", "iTunes.png", "iTunes:", 1},
                        {2, "Movie", "Local.png", "Movie:", 4},
                        {3, "Facebook", "Facebook.png", "Facebook:", 1},
                        {4, "YouTube", "Youtube.png", "YouTube:", 1}};
    for (const auto &d : destinations) {
        const rules::Destination destination = rules::destination(d.code);
        EXPECT_EQ(destination.title, QLatin1String(d.title));
        EXPECT_EQ(destination.icon, QLatin1String(d.icon));
        EXPECT_EQ(destination.caption, QLatin1String(d.caption));
        EXPECT_EQ(destination.formats.size(), d.formats);
    }
    // The place in this list is the format index that resolutionText() takes, so reordering the
    // formats would attach the advice to the wrong device.
    EXPECT_EQ(rules::destination(2).formats.at(2), QStringLiteral("iPad (H.264)"));
    EXPECT_EQ(rules::destination(1).explanation,
              QStringLiteral("Export movie to iTunes, the software will auto load movie with iTunes."));
}

TEST(ExportWndRulesTest, DiscStatusStatesAndColours)
{
    const int64_t needed = rules::totalUsedSpace(60);
    const QColor blue = QColor::fromRgbF(75 / 255.0f, 139 / 255.0f, 1.0f);
    // The fields are: a device is there, a disc is in it, the disc is blank, and its free bytes.
    // They are tested in that order, and the first that fails gives the text. Free space equal to
    // the need is enough, as the last row shows; 64000000 falls just short of the 64424509 for a
    // minute.
    const struct {
        rules::DiscState disc;
        const char *status;
        bool canBurn;
    } cases[] = {
        {{false, false, false, 0}, "NO Device.", false},
        {{true, false, false, 0}, "No disc, please insert a blank disc.", false},
        {{true, true, false, 4700000000}, "Disc not blank, please insert a blank disc.", false},
        {{true, true, true, 64000000}, "Disc space is not enough.", false},
        {{true, true, true, needed}, "Ready to burn", true},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails
        // the check.
        bool canBurn = !c.canBurn;
        const QString status = rules::burnStatus(c.disc, needed, &canBurn);
        EXPECT_EQ(status, QLatin1String(c.status));
        EXPECT_EQ(canBurn, c.canBurn) << c.status;
        // The colour is found from the status text alone, so the wording of "Ready to burn" and
        // the colour rule must change together.
        EXPECT_EQ(rules::statusColor(status), c.canBurn ? blue : QColor(Qt::red)) << c.status;
    }
}

TEST(ExportWndRulesTest, NamesThatCannotBeUsed)
{
    // Besides empty and blank names, those that would lead to another folder are refused: a slash,
    // "." and "..". 256 letters is one more than common file systems allow. The long DVD name
    // passes although a volume id is shorter.
    const struct {
        QString name;
        bool dvd;
        bool ok;
    } cases[] = {
        {QStringLiteral("Trip"), false, true},
        {QString(), false, false},
        {QStringLiteral("   "), true, false},
        {QStringLiteral("a/b"), false, false},
        {QStringLiteral(".."), true, false},
        {QStringLiteral("."), false, false},
        {QString(256, QLatin1Char('x')), false, false},
        {QStringLiteral("A very long holiday name beyond thirty-two bytes"), true, true}, // cut to a volume id
    };
    for (const auto &c : cases)
        EXPECT_EQ(rules::nameProblem(c.name, c.dvd).isEmpty(), c.ok) << qPrintable(c.name);
    // The text returned is the message shown to the user, and an empty text means that the name is
    // fine.
    EXPECT_EQ(rules::nameProblem(QString(), false), QStringLiteral("Please input video name ."));
}

// --- the popover ----------------------------------------------------------------------------

TEST(ExportMenuTest, RowsStandInListOrderAndAClickSendsDestinationThenClose)
{
    ExportMenuViewController menu;
    RecordingDelegate delegate;
    menu.setDelegate(&delegate);
    const QList<SingleExportItemView *> rows = menu.rows();
    // The checks below index the rows up to 4, so a wrong count ends the test here.
    ASSERT_EQ(rows.size(), 5);
    // Y up in the 202-high container: row i at 40 i + 2; "DVD..." on top.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i]->title(), ExportMenuViewController::titleArray().at(i));
        // Turned into Qt's y-down coordinates: row 0 lies at 202 - 2 - 40 = 160, at the bottom,
        // and row 4 at 202 - 162 - 40 = 0, at the top.
        EXPECT_EQ(rows[i]->geometry(), QRect(0, 202 - (40 * i + 2) - 40, 180, 40)) << i;
        EXPECT_FALSE(rows[i]->image().isNull()) << "icon of row " << i;
    }
    // The rows run from the bottom up: YouTube, Facebook, Movie, iTunes, DVD. They are clicked out
    // of order, so a call tied to the order of the clicks and not to the row would show.
    const struct {
        int row;
        const char *call;
    } clicks[] = {{2, "ExportMovie"}, {4, "ExportBurnDVD"}, {0, "ExportYouTube"}, {1, "ExportFacebook"}, {3, "ExportiTunes"}};
    for (const auto &click : clicks) {
        delegate.calls.clear();
        QTest::mouseClick(rows[click.row], Qt::LeftButton, {}, QPoint(100, 20));
        // The destination is sent before the close, and a click sends exactly these two calls.
        EXPECT_EQ(delegate.calls, (QStringList{QLatin1String(click.call), QStringLiteral("closeExportMenu")}));
    }
    // A title that names no destination only closes; no delegate drops the call.
    delegate.calls.clear();
    // The row finds its destination by its title, so renaming a row without changing that lookup
    // would leave it only closing the menu.
    rows[0]->setTitle(QStringLiteral("Elsewhere..."));
    rows[0]->choose();
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("closeExportMenu")});
    menu.setDelegate(nullptr);
    // Has nothing to compare: the test passes if choosing a row without a delegate returns
    // normally.
    rows[1]->choose();
}

TEST(ExportMenuTest, ThePopoverOpensAtItsContentsSize)
{
    QWidget owner;
    // Wide enough that the popover, opening at the left side of the button, has room for its full
    // width.
    owner.setGeometry(200, 150, 900, 600);
    auto *exportButton = new QPushButton(QStringLiteral("Export"), &owner);
    exportButton->setGeometry(760, 300, 110, 22);
    owner.show();
    kv::ui::Popover popover(&owner);
    auto *menu = new ExportMenuViewController;
    popover.setContentWidget(menu);
    popover.showRelativeTo(exportButton->rect(), exportButton, kv::ui::PopoverEdge::Left);
    ASSERT_TRUE(popover.isVisible());
    // The whole menu with the popover's margins and arrow, never a sliver.
    EXPECT_EQ(menu->size(), QSize(ExportMenuViewController::kWidth, ExportMenuViewController::kHeight));
    // The arrow adds to the width only, since the popover opens sideways; the margin counts on
    // both sides in both directions.
    EXPECT_EQ(popover.size(), QSize(ExportMenuViewController::kWidth + 2 * kv::ui::Popover::kMargin + kv::ui::Popover::kArrowSize,
                                    ExportMenuViewController::kHeight + 2 * kv::ui::Popover::kMargin));
    // Rows and popover are compared in global coordinates, because the rows lie inside the menu
    // and not directly in the popover.
    const QRect shown(popover.mapToGlobal(QPoint(0, 0)), popover.size());
    for (SingleExportItemView *row : menu->rows())
        EXPECT_TRUE(shown.contains(QRect(row->mapToGlobal(QPoint(0, 0)), row->size()))) << qPrintable(row->title());

    // A content laid out by hand opens at the size it was given; one with a layout at its hint.
    QWidget byHand;
    // Without a layout the size set by hand is the only one known, so the popover must take it as
    // it is.
    byHand.resize(150, 120);
    EXPECT_EQ(kv::ui::Popover::contentSizeOf(&byHand), QSize(150, 120));
    QWidget laidOut;
    auto *layout = new QVBoxLayout(&laidOut);
    auto *big = new QWidget;
    big->setMinimumSize(240, 90);
    layout->addWidget(big);
    // At least, not exactly: the layout adds its own margins around the 240 by 90 minimum.
    EXPECT_GE(kv::ui::Popover::contentSizeOf(&laidOut).width(), 240);
    EXPECT_GE(kv::ui::Popover::contentSizeOf(&laidOut).height(), 90);
}

TEST(ExportMenuTest, RowGeometryAndHoverHighlight)
{
    SingleExportItemView row;
    row.resize(180, 60);
    // The icon is 48 high and centred in the row: (60 - 48) / 2 = 6 above and below it.
    EXPECT_EQ(row.imageRect(), QRectF(3, 6, 48, 48));
    EXPECT_EQ(row.titleRect().x(), 60);
    row.resize(180, 40);
    row.setTitle(QStringLiteral("Movie..."));
    // Drawn once before the hover as a reference; the corner must be clear here, or the check on
    // the lit row would prove nothing.
    const QImage plain = shelltest::render(row);
    row.setIsMouseEntered(true);
    const QImage lit = shelltest::render(row);
    // The highlight background fills the row's corner (the icon and text leave it free).
    EXPECT_EQ(qAlpha(plain.pixel(178, 2)), 0);
    EXPECT_GT(qAlpha(lit.pixel(178, 2)), 200);
    row.setIsMouseEntered(false);
    // Leaving the row must clear the highlight again and not merely stop drawing it anew.
    EXPECT_EQ(qAlpha(shelltest::render(row).pixel(178, 2)), 0);
}

// --- the progress window --------------------------------------------------------------------

TEST(ProgressWndTest, PercentIsClampedAndElapsedTimeCountsMinutes)
{
    ProgressWndController progress;
    // The text stays between 1% and 98%, so the window never claims to be done by itself, and
    // fractions are cut: 0.017 shows 1%. The bar has a floor of 0.001 but no ceiling, so 1.5 goes
    // through as 1.5.
    const struct {
        float p;
        double bar;
        const char *text;
    } cases[] = {{0.0f, 0.001, "1%"}, {-1.0f, 0.001, "1%"}, {0.5f, 0.5, "50%"}, {0.999f, 0.999, "98%"},
                 {1.0f, 1.0, "98%"}, {1.5f, 1.5, "98%"}, {0.017f, 0.017, "1%"}};
    for (const auto &c : cases) {
        progress.showConverteredProgress(c.p);
        EXPECT_NEAR(progress.barValue(), c.bar, 1e-6) << c.p;
        EXPECT_EQ(progress.percentText(), QLatin1String(c.text)) << c.p;
    }
    progress.startExport();
    EXPECT_TRUE(progress.isTimerRunning());
    // The time stays empty until the first second has passed; it does not show 00:00.
    EXPECT_TRUE(progress.usedTimeText().isEmpty());
    // The timer's step is called by hand. No event loop runs in this test, so the real timer adds
    // no seconds of its own.
    for (int i = 0; i < 75; ++i)
        progress.hadUsedTime();
    EXPECT_EQ(progress.usedTimeText(), QStringLiteral("01:15"));
    for (int i = 75; i < 3725; ++i)
        progress.hadUsedTime();
    // Minutes do not turn into hours: 3725 s is 62 * 60 + 5 and shows as 62:05.
    EXPECT_EQ(progress.usedTimeText(), QStringLiteral("62:05"));
    progress.cancelExport();
    EXPECT_FALSE(progress.isTimerRunning());
    EXPECT_TRUE(progress.isEnded());
    // A second export starts from the beginning.
    progress.startExport();
    // The count must restart with startExport(); carried on from the first export it would show
    // 62:06.
    progress.hadUsedTime();
    EXPECT_EQ(progress.usedTimeText(), QStringLiteral("00:01"));
    progress.cancelExport();
}

// Opens the progress window inside the modal run of another dialog. Its Cancel button must end the
// inner run and leave the outer one going.
TEST(ProgressWndTest, CancelEndsOnlyItsOwnModalRun)
{
    QDialog outer;
    ProgressWndController progress;
    bool outerStillRunning = false;
    // Runs inside outer's event loop, which starts further down, and so nests the second modal run
    // in the first.
    QTimer::singleShot(0, &outer, [&] {
        progress.startExport();
        // Queued before exec(), which blocks; the click then arrives in the progress window's own
        // loop.
        QTimer::singleShot(20, &progress, [&] { QTest::mouseClick(progress.cancelButton(), Qt::LeftButton); });
        progress.exec();
        // Read right after the inner run returns and before the next line closes the outer dialog;
        // later it would be false in any case.
        outerStillRunning = outer.isVisible();
        outer.done(QDialog::Accepted);
    });
    outer.exec();
    EXPECT_TRUE(outerStillRunning);
    EXPECT_FALSE(progress.isTimerRunning());
}

// --- the template tiles ---------------------------------------------------------------------

namespace {

struct TileDelegate : SingleMenuViewDelegate {
    // Null entries are kept too: a tile that loses the choice sends null.
    QList<std::shared_ptr<DVDMenu>> received;
    void chooseMenuItem(const std::shared_ptr<DVDMenu> &menu) override { received.append(menu); }
};

// The first page with this aspect in the shared library, 1 for 16:9 and 0 for 4:3, or null if
// there is none. The tests assert the result before using it.
std::shared_ptr<DVDMenu> templatePage(int64_t aspect)
{
    for (const auto &menu : DVDLibraryResource::share()->menus())
        if (menu->aspectType() == aspect)
            return menu;
    return nullptr;
}

} // namespace

// The tiles settle the choice among themselves, with no group object: choosing one releases the
// other, and each change is reported to the delegate.
TEST(SingleMenuViewTest, OneTileIsChosenAtATime)
{
    const auto page = templatePage(1);
    ASSERT_TRUE(page);
    TileDelegate delegate;
    SingleMenuView a, b;
    for (SingleMenuView *tile : {&a, &b}) {
        tile->resize(120, 90);
        // Both tiles report to one delegate and show the same page, so the messages can be told
        // apart only by null or page and by their order.
        tile->setDelegate(&delegate);
        tile->setDvdMenu(page);
    }
    QTest::mouseClick(&a, Qt::LeftButton);
    ASSERT_EQ(delegate.received.size(), 1);
    delegate.received.clear();
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_FALSE(a.isChoose_());
    EXPECT_TRUE(b.isChoose_());
    ASSERT_EQ(delegate.received.size(), 2);
    // The release of the old tile comes first. In the other order the null would arrive last and
    // wipe out the new choice.
    EXPECT_EQ(delegate.received[0], nullptr);
    EXPECT_EQ(delegate.received[1], page);
    delegate.received.clear();
    QTest::mouseClick(&b, Qt::LeftButton);
    // A click on the tile already chosen neither releases it nor reports it again.
    EXPECT_TRUE(delegate.received.isEmpty());
    // The chosen tile draws the yellow frame; the other does not.
    const QColor frame = shelltest::pixelYUp(shelltest::render(b), 5, 45);
    // Yellow means strong red and green with little blue. Limits are used in place of an exact
    // colour, so smoothing at the frame's edge does no harm.
    EXPECT_GT(frame.red(), 180);
    EXPECT_GT(frame.green(), 180);
    EXPECT_LT(frame.blue(), 100);
}

// The page's aspect decides the shape, not the picture's: a 1280 by 720 picture on a 4:3 page is
// still drawn 4:3.
TEST(SingleMenuViewTest, AFourToThreePageIsDrawnInAFourToThreeRectangle)
{
    const auto page = templatePage(0);
    ASSERT_TRUE(page);
    SingleMenuView tile;
    tile.resize(120, 90);
    tile.setDvdMenu(page);
    tile.setImage(QImage(1280, 720, QImage::Format_ARGB32_Premultiplied));
    const QRectF drawn = tile.thumbnailRect();
    // 70 * 4 / 3 = 93.33, which fits the 120 wide tile; a 16:9 shape of that height would need
    // 124.
    EXPECT_NEAR(drawn.width(), 93.33, 0.01);
    EXPECT_NEAR(drawn.height(), 70, 0.01);
    EXPECT_NEAR(drawn.center().x(), 60, 0.01);
    // The centre of the 120 by 90 tile is (60, 45), so the spare room is shared evenly on all
    // sides.
    EXPECT_NEAR(drawn.center().y(), 45, 0.01);
}

// --- the export window ----------------------------------------------------------------------

class ExportWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_exportSize = QSizeF(1280, 720);
        window_ = std::make_unique<ExportWndController>();
        window_->setDelegate(&delegate_);
        // Set before any test opens the DVD pane, so the window does not look for real drives.
        window_->setDeviceSource([] { return QList<std::shared_ptr<kv::DiscDevice>>(); });
        // The top edge at 200 is what the anchoring test measures against.
        window_->setGeometry(100, 200, ExportWndController::kWidth, ExportWndController::kMovieHeight);
        const auto &ui = window_->controls();
        ui.lblSavePath_->setText(dir_.path());
        ui.lblSaveDVDPath_->setText(dir_.path());
    }

    burntest::AnsweringAlerts alerts_;
    RecordingDelegate delegate_;
    kvtest::FixtureDir dir_;
    // Declared last, so it is destroyed first, while the delegate it points to is still alive.
    std::unique_ptr<ExportWndController> window_;
};

// The movie pane is 468 high and the DVD pane 560, or 460 with the menu templates folded away.
// Changes to and within the DVD pane keep the top edge; going back to a movie keeps the centre.
TEST_F(ExportWndTest, HeightsAndAnchoring)
{
    const auto &ui = window_->controls();
    window_->show(); // a shown window keeps its top edge or centre; one not shown is centred when it opens
    window_->shareVideoFormat(2);
    EXPECT_EQ(window_->height(), 468);
    EXPECT_TRUE(ui.exportDVDView_->isHidden());
    EXPECT_FALSE(ui.exportVideoView_->isHidden());

    window_->shareVideoFormat(0);
    EXPECT_EQ(window_->height(), 560);
    EXPECT_EQ(window_->geometry().top(), 200); // the top edge stays
    EXPECT_TRUE(ui.exportVideoView_->isHidden());
    // One button folds and unfolds the templates, so a second click must bring back the full
    // height.
    ui.btnAddMenu_->click();
    EXPECT_EQ(window_->height(), 460);
    EXPECT_EQ(window_->geometry().top(), 200);
    EXPECT_TRUE(ui.menuShowBackView_->isHidden());
    ui.btnAddMenu_->click();
    EXPECT_EQ(window_->height(), 560);

    // Back to a movie: 468 high, the vertical centre kept.
    const int centre = window_->geometry().center().y();
    window_->shareVideoFormat(1);
    EXPECT_EQ(window_->height(), 468);
    // One pixel of play, because the centre of a whole-number rectangle is rounded.
    EXPECT_NEAR(window_->geometry().center().y(), centre, 1);
}

TEST_F(ExportWndTest, MovieDestinationFillsItsTexts)
{
    const auto &ui = window_->controls();
    window_->shareVideoFormat(2);
    EXPECT_EQ(ui.lblExportType_->text(), QStringLiteral("Movie:"));
    EXPECT_EQ(ui.popVideoFormat_->count(), 4);
    // The index is set in code, and chooseVideoFormat() is then called directly to renew the
    // advice for the iPad.
    ui.popVideoFormat_->setCurrentIndex(2);
    window_->chooseVideoFormat();
    EXPECT_EQ(ui.lblResolution_->text(),
              QStringLiteral("1280*720 , the best resolution for iPad is 1280*720, 960*540 or 640*360 ."));
    window_->shareVideoFormat(1);
    EXPECT_EQ(ui.popVideoFormat_->count(), 1);
    // A new destination starts without the advice left from the iPad format.
    EXPECT_EQ(ui.lblResolution_->text(), QStringLiteral("1280*720"));
    // What the window offers before the user touches it: 30 pictures a second and 8000 kilobits.
    EXPECT_FLOAT_EQ(window_->frameRate_(), 30);
    EXPECT_FLOAT_EQ(window_->bitRate_(), 8000);
}

TEST_F(ExportWndTest, DiscStatusFollowsTheDiscAndTheOutputKind)
{
    // A blank disc of 64000000 bytes, just under the 64424509 that the minute set below needs.
    rules::DiscState disc{true, true, true, 64000000};
    // Captured by reference, so changing the local disc later is like changing the disc in the
    // drive. The window sees it only when it asks again.
    window_->setDiscStateSource([&disc] { return disc; });
    delegate_.length = 60;
    window_->shareVideoFormat(0);
    const auto &ui = window_->controls();
    EXPECT_EQ(window_->totalUsedSpace_(), int64_t(60 * 1048576 * 1.024));
    EXPECT_EQ(ui.lblBurnStart_->text(), QStringLiteral("Disc space is not enough."));
    EXPECT_EQ(ui.lblBurnStart_->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(ui.btnShare_->isEnabled());

    // Kind 3 writes an image file, so the small disc no longer matters: the status reads ready,
    // Export is enabled and the disc pane is hidden.
    ui.popBurnType_->setCurrentIndex(3);
    window_->burnTypeChanged();
    EXPECT_TRUE(ui.btnShare_->isEnabled());
    EXPECT_EQ(ui.lblBurnStart_->text(), QStringLiteral("Ready to burn"));
    EXPECT_EQ(ui.lblBurnStart_->palette().color(QPalette::WindowText), QColor::fromRgbF(75 / 255.0f, 139 / 255.0f, 1.0f));
    EXPECT_TRUE(ui.burnDVDView_->isHidden());

    // Back to a disc; a bigger blank disc arrives (a device notice).
    ui.popBurnType_->setCurrentIndex(0);
    window_->burnTypeChanged();
    // The verdict on the disc counts again after the way back; the ready state of the image file
    // must not stick.
    EXPECT_FALSE(ui.btnShare_->isEnabled());
    disc.writableSpace = 4700000000;
    // The notice makes the window ask for the disc again, which alone turns the new size into an
    // enabled button.
    window_->deviceStatusDidChanged();
    EXPECT_TRUE(ui.btnShare_->isEnabled());
    // The blank flag and the free space stay set, which shows that a missing disc is noticed
    // before either is looked at.
    disc.present = false;
    window_->devicesDidChanged();
    EXPECT_EQ(ui.lblBurnStart_->text(), QStringLiteral("No disc, please insert a blank disc."));
}

// Works on a real pseudo-drive, with no made-up disc state: the window itself has to read the file
// as a disc.
TEST_F(ExportWndTest, StdioPseudoDriveIsListedAndReadyForASmallDVD)
{
    const QString drive = dir_.file(QStringLiteral("disc.img"));
    window_->setDeviceSource([drive] {
        return QList<std::shared_ptr<kv::DiscDevice>>{kv::DiscDevice::deviceForAddress(QStringLiteral("stdio:") + drive)};
    });
    // Five seconds need about 5.4 million bytes, so the free space of the test machine's disk is
    // enough.
    delegate_.length = 5;
    window_->shareVideoFormat(0);
    const auto &ui = window_->controls();
    ASSERT_EQ(ui.popDeviceName_->count(), 1);
    EXPECT_TRUE(ui.popDeviceName_->itemText(0).contains(drive));
    // The only drive in the list is also the chosen one; the burn object holds it without a click.
    ASSERT_TRUE(window_->dVDBurn_()->device());
    EXPECT_EQ(ui.lblBurnStart_->text(), QStringLiteral("Ready to burn")) << qPrintable(ui.lblBurnStart_->text());
    EXPECT_TRUE(ui.btnShare_->isEnabled());

    // The disc changes right after the window looked at it (data written, then emptied): each
    // device notice shows the disc as it is now.
    QFile file(drive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(4096, 'x')), 4096);
    // Closed before the window looks, so that the bytes have reached the file and are not still in
    // the buffer.
    file.close();
    window_->deviceStatusDidChanged();
    EXPECT_EQ(ui.lblBurnStart_->text(), QStringLiteral("Disc not blank, please insert a blank disc."));
    EXPECT_FALSE(ui.btnShare_->isEnabled());
    // An empty file counts as a blank disc again. The same address must give a new answer, so a
    // remembered disc state would fail here.
    ASSERT_TRUE(file.resize(0));
    window_->deviceStatusDidChanged();
    EXPECT_EQ(ui.lblBurnStart_->text(), QStringLiteral("Ready to burn"));
    EXPECT_TRUE(ui.btnShare_->isEnabled());

    // No drive at all.
    window_->setDeviceSource([] { return QList<std::shared_ptr<kv::DiscDevice>>(); });
    // A second window, so its first look already finds no drive and nothing is left over from the
    // pseudo-drive.
    auto other = std::make_unique<ExportWndController>();
    other->setDeviceSource([] { return QList<std::shared_ptr<kv::DiscDevice>>(); });
    other->setDelegate(&delegate_);
    other->shareVideoFormat(0);
    EXPECT_EQ(other->controls().lblBurnStart_->text(), QStringLiteral("NO Device."));
}

TEST_F(ExportWndTest, AspectChangeChoosesTheSameTemplateOrTheFirstTile)
{
    window_->shareVideoFormat(0);
    const QList<SingleMenuView *> wide = window_->tiles();
    // The test clicks the second tile, so it needs at least two pages of 16:9.
    ASSERT_GE(wide.size(), 2);
    for (SingleMenuView *tile : wide)
        EXPECT_EQ(tile->dvdMenu()->aspectType(), 1);
    EXPECT_EQ(window_->chooseDVDMenu_(), wide.first()->dvdMenu()); // the first tile is chosen at load
    // The second tile is taken on purpose: the first is the fallback, and choosing it would hide a
    // lost choice.
    QTest::mouseClick(wide[1], Qt::LeftButton);
    // The name is kept and not the page, since the 4:3 version of a template is another page with
    // the same name.
    const QString chosenName = window_->chooseDVDMenu_()->name();

    // Button 0 is 4:3. The click replaces the tiles, so the list is fetched anew below.
    window_->controls().matZoomSize_->button(0)->click();
    const QList<SingleMenuView *> standard = window_->tiles();
    ASSERT_FALSE(standard.isEmpty());
    for (SingleMenuView *tile : standard)
        EXPECT_EQ(tile->dvdMenu()->aspectType(), 0);
    ASSERT_TRUE(window_->chooseDVDMenu_());
    EXPECT_EQ(window_->chooseDVDMenu_()->aspectType(), 0);
    EXPECT_EQ(window_->chooseDVDMenu_()->name(), chosenName);
    // Carrying the choice over must not also leave the first tile chosen by default.
    EXPECT_EQ(std::count_if(standard.begin(), standard.end(), [](auto *tile) { return tile->isChoose_(); }), 1);
    // Each tile takes 125 pixels, plus 5 at the end. Half the library is counted, as each template
    // has a page for both aspects: 8 pages would give 4 * 125 + 5 = 505.
    EXPECT_EQ(window_->controls().menuBackView_->width(), int(DVDLibraryResource::share()->menus().size() / 2) * 125 + 5);
}

TEST_F(ExportWndTest, AspectChangeWithoutAMatchingTileKeepsNoPageOfTheOtherAspect)
{
    // A library of its own whose 4:3 templates all have other names than the 16:9 ones.
    window_.reset();
    // Loaded separately, so the new names below do not reach the shared library that other tests
    // use.
    auto custom = std::make_shared<DVDLibraryResource>(DVDLibraryResource::share()->resourcePath());
    custom->load();
    // The page's address makes each name unique, so no 4:3 page can match a 16:9 one by name.
    for (const auto &page : custom->menus())
        if (page->aspectType() == 0)
            page->setName(QStringLiteral("Narrow %1").arg(quintptr(page.get())));
    window_ = std::make_unique<ExportWndController>(nullptr, custom);
    // The window made by SetUp() is gone, and its empty drive list with it, so it is set again.
    window_->setDeviceSource([] { return QList<std::shared_ptr<kv::DiscDevice>>(); });
    window_->shareVideoFormat(0);
    ASSERT_TRUE(window_->chooseDVDMenu_());
    window_->controls().matZoomSize_->button(0)->click();
    ASSERT_TRUE(window_->chooseDVDMenu_());
    // Keeping the old choice would put a 16:9 menu on a 4:3 DVD. The first of the new tiles takes
    // its place.
    EXPECT_EQ(window_->chooseDVDMenu_()->aspectType(), 0);
    EXPECT_EQ(window_->chooseDVDMenu_(), window_->tiles().first()->dvdMenu());
}

TEST_F(ExportWndTest, ExportRefusesBadNamesAndUnwritableFolders)
{
    const auto &ui = window_->controls();
    QDir(dir_.path()).mkdir(QStringLiteral("locked"));
    const QString locked = dir_.file(QStringLiteral("locked"));
    ::chmod(QFile::encodeName(locked).constData(), 0500);
    // Root may write in spite of the folder's mode, so the process is asked what it can do. The
    // cases for the locked folder are added only if it is really refused.
    const bool lockedForUs = ::access(QFile::encodeName(locked).constData(), W_OK) != 0;

    // One try at exporting: code is the destination and kind the DVD output. The text under alert
    // is a part of the message, so names and paths in it need not be spelled out.
    struct Case {
        int code;
        QString movieName, dvdName, folder;
        int kind;
        const char *alert; // empty: the export starts
    };
    const QList<Case> cases{
        {2, QString(), QString(), dir_.path(), 0, "Please input video name ."},
        {2, QStringLiteral("../up"), QString(), dir_.path(), 0, "cannot be used"},
        {2, QStringLiteral("Trip"), QString(), dir_.file(QStringLiteral("missing")), 0, "does not exist"},
        // The DVD's own name field is checked, not the movie's.
        {0, QStringLiteral("Trip"), QString(), dir_.path(), 3, "Please input DVD name ."},
        {0, QString(), QStringLiteral("a/b"), dir_.path(), 3, "cannot be used"},
        {0, QString(), QStringLiteral(".."), dir_.path(), 1, "cannot be used"},
        {0, QString(), QStringLiteral("Holiday"), dir_.path(), 3, ""},
        {2, QStringLiteral("Trip"), QString(), dir_.path(), 0, ""},
    };
    QList<Case> all = cases;
    if (lockedForUs) {
        all.append({2, QStringLiteral("Trip"), QString(), locked, 0, "cannot be written"});
        all.append({0, QString(), QStringLiteral("Holiday"), locked, 2, "cannot be written"});
    }
    for (const Case &c : all) {
        alerts_.modals.clear();
        delegate_.calls.clear();
        // Comes before the fields are filled, because it sets up the pane that share() will check.
        window_->shareVideoFormat(c.code);
        ui.edtVideoName_->setText(c.movieName);
        ui.edtDVDName_->setText(c.dvdName);
        // Both panes get the folder, and the destination decides which of them is read.
        ui.lblSavePath_->setText(c.folder);
        ui.lblSaveDVDPath_->setText(c.folder);
        ui.popBurnType_->setCurrentIndex(c.kind);
        window_->burnTypeChanged();
        // Called directly and not through the button, so the checks run whether or not the button
        // is enabled.
        window_->share();
        // Looks at the first character, which is the closing zero for an empty text: no alert is
        // expected then.
        if (*c.alert) {
            ASSERT_EQ(alerts_.modals.size(), 1) << c.alert;
            EXPECT_TRUE(alerts_.modals[0].messageText.contains(QLatin1String(c.alert)))
                << qPrintable(alerts_.modals[0].messageText);
            // A refused export must not reach the delegate at all, or the conversion would start
            // behind the message.
            EXPECT_TRUE(delegate_.calls.isEmpty());
        } else {
            EXPECT_TRUE(alerts_.modals.isEmpty()) << qPrintable(alerts_.modalTexts().join(QLatin1Char(';')));
            EXPECT_EQ(delegate_.calls, QStringList{QStringLiteral("startConverting")});
        }
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);
}

TEST_F(ExportWndTest, OutputPathsOfAnExport)
{
    const auto &ui = window_->controls();
    window_->shareVideoFormat(2);
    ui.edtVideoName_->setText(QStringLiteral("Trip.mp4"));
    // Opening for writing creates the empty files, and each is closed at the end of its turn.
    // Existing is enough for the numbering.
    for (const char *name : {"Trip.mov", "Trip_1.mov"}) {
        QFile file(dir_.file(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Asking for the path must not create or clear anything: the name is the first free one,
    // Trip_2.mov.
    EXPECT_EQ(window_->getVideoPath(), dir_.file(QStringLiteral("Trip_2.mov")));
    EXPECT_TRUE(QFileInfo::exists(dir_.file(QStringLiteral("Trip.mov")))); // nothing of the user's is removed

    window_->shareVideoFormat(0);
    ui.edtDVDName_->setText(QStringLiteral("Holiday"));
    ui.popBurnType_->setCurrentIndex(2);
    // The path is worked out from the box's present kind, here without a call of
    // burnTypeChanged().
    EXPECT_EQ(window_->saveDVDPath_(), dir_.file(QStringLiteral("Holiday.dvdmedia")));
    ui.popBurnType_->setCurrentIndex(0);
    // A burn to a disc has no output file, and the empty path says so.
    EXPECT_TRUE(window_->saveDVDPath_().isEmpty());
}

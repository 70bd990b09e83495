// The main window controller with fake tracks: construction order, layout, the template pane,
// the debounced notices, the timeline width, projects and saving, the output size, playback,
// the text over the frame and the import reports from a worker thread.
#include "MainWndTestSupport.h"
#include "ProjectStoreTestSupport.h"
#include "timeline/PlayControlTestSupport.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/ui/Display.h"
#include "platform/ui/OpenPanelService.h"
#include "platform/ui/UiGeometry.h"
#include "editor/MusicItemView.h"
#include "shell/AppStartup.h"
#include "shell/MainWndEditorTracks.h"
#include "support/MediaFixtures.h"
#include "shell/CustomExportSizeWndController.h"
#include "shell/ExportController.h"
#include "shell/ExportWndController.h"
#include "shell/ProgressWndController.h"
#include "shell/ImportProgressWndController.h"
#include "shell/PlayShowView.h"
#include "shell/TerminationSignal.h"
#include "shell/UniversalMediaViewController.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/play/TextPlayControl.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace mainwndtest;

namespace {

class AnsweringOpenPanel : public kv::ui::OpenPanelService
{
public:
    explicit AnsweringOpenPanel(QStringList answer) : answer_(std::move(answer)) { setCurrent(this); }
    ~AnsweringOpenPanel() override { setCurrent(nullptr); }
    QStringList runModal(const kv::ui::OpenPanelRequest &request, QWidget *) override
    {
        requests << request;
        return answer_;
    }
    QList<kv::ui::OpenPanelRequest> requests;

private:
    QStringList answer_;
};

class RecordingEditors : public MainWndItemEditors
{
public:
    bool startEditing(int kind) override
    {
        calls << QStringLiteral("start %1").arg(kind);
        return true;
    }
    void endEditing() override { calls << QStringLiteral("end"); }
    QStringList calls;
};

// Waits, serving events, until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QTest::qWait(5);
    return condition();
}

class MainWndControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppStartup::resetProcessState();
        g_AutoCrop = true;
        library = RenderController::withResourcePath(play_test::templatesDir());
    }
    void TearDown() override
    {
        controller.reset();
        AppStartup::resetProcessState();
    }
    MainWndController &make(bool withTracks = true)
    {
        MainWndController::Options options;
        options.dataFolder = data.path();
        options.mediaRoots = {data.filePath("none"), data.filePath("none"), data.filePath("none")};
        options.renderController = library;
        controller = std::make_unique<MainWndController>(withTracks ? fake.tracks() : MainWndTracks{}, options);
        fake.photo->controller = controller.get();
        controller->awakeFromNib();
        fake.log->take();
        return *controller;
    }
    QString projects() const { return QDir(data.path()).filePath("ProjectInfo"); }

    QTemporaryDir data;
    storetest::AnsweringAlerts alerts{kv::AlertDefaultReturn};
    FakeTracks fake;
    std::shared_ptr<RenderController> library;
    std::unique_ptr<MainWndController> controller;
};

TEST_F(MainWndControllerTest, TheTemplateLibraryIsPublishedBeforeThePlayersAndTheWindowOpensAProject)
{
    MainWndController &c = make();
    const QStringList &log = c.constructionLog();
    ASSERT_TRUE(log.contains("g_renderController")) << log.join(", ").toStdString();
    EXPECT_LT(log.indexOf("g_renderController"), log.indexOf("TextPlayControl"));
    EXPECT_LT(log.indexOf("TextPlayControl"), log.indexOf("PlayControl"));
    EXPECT_LT(log.indexOf("PlayControl"), log.indexOf("window"));
    EXPECT_EQ(g_renderController.get(), library);
    // An empty data folder: the store made "New Project" and the window shows its name.
    ASSERT_NE(c.projectStore()->oCurrentProjectInfoItem(), nullptr);
    EXPECT_EQ(c.windowTitleShown(), QStringLiteral("New Project"));
    EXPECT_TRUE(QFileInfo(QDir(data.path()).filePath("RecordAudio")).isDir());
    EXPECT_TRUE(QFileInfo(QDir(data.path()).filePath("RecordVideo")).isDir());
}

TEST_F(MainWndControllerTest, WindowLayoutAt1350x770)
{
    MainWndController &c = make();
    QWidget *window = c.window();
    EXPECT_EQ(window->size(), QSize(1350, 770));
    const QRect play = c.vPlayAreaBackView()->geometry();
    const QRect media = c.mediaPanel()->parentWidget()->geometry();
    const QRect timeline = c.scrollTimeLineView()->parentWidget()->geometry();
    // Media pane left of the play area, both above the timeline; nothing overlaps.
    EXPECT_LE(media.right(), play.left());
    EXPECT_LT(play.bottom(), timeline.top());
    EXPECT_LT(media.bottom(), timeline.top());
    EXPECT_TRUE(window->rect().contains(play) && window->rect().contains(timeline));
    // The preview keeps the output size's proportions, centred in the play area.
    const QRect preview = c.playShowView()->geometry();
    EXPECT_NEAR(double(preview.width()) / preview.height(), 1280.0 / 720.0, 0.01);
    EXPECT_NEAR(preview.center().x(), play.width() / 2.0, 1.0);
    EXPECT_NEAR(preview.center().y(), play.height() / 2.0, 1.0);
    // The tracks lie in the timeline content view at their rows (y up: voice-over at 0).
    const int H = c.timeLineView()->height();
    EXPECT_EQ(fake.record->trackView()->geometry().bottom(), H - 1);
    EXPECT_EQ(fake.photo->trackView()->geometry().bottom(), H - 1 - 120);
}

TEST_F(MainWndControllerTest, PanesWithoutContentSayNothingIsThereYet)
{
    MainWndController &c = make(false);
    QStringList texts;
    for (QLabel *label : c.window()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("No photo track yet: the timeline is not available.")) << texts.join("|").toStdString();
    c.playMovie(); // no photo track: nothing starts
    EXPECT_FALSE(c.isPlaying());
}

TEST_F(MainWndControllerTest, PreviewOf1920x1080InA600x400PlayArea)
{
    MainWndController &c = make();
    g_exportSize = QSizeF(1920, 1080);
    c.vPlayAreaBackView()->resize(600, 400);
    c.flushPlayViewFrame(); // what the play area's frame change runs in a shown window
    const QRect preview = c.playShowView()->geometry();
    EXPECT_EQ(preview.width(), 600);
    EXPECT_NEAR(preview.height(), 337.5, 0.6);
    EXPECT_NEAR(preview.top(), 31.25, 0.6);
}

TEST_F(MainWndControllerTest, TemplatePaneSlidesInAndOutAndStaysFlushOnResize)
{
    MainWndController &c = make();
    QWidget *pane = c.vQuartzPreviewBackView();
    const int T = pane->parentWidget()->width(), Q = pane->width();
    const int scrollWidth = c.scrollTimeLineView()->width();
    EXPECT_EQ(pane->x(), T);
    c.motionQuartzShow(true);
    EXPECT_EQ(c.enumQuartzPreviewType(), 1);
    EXPECT_TRUE(c.isQuartzAnimating());
    ASSERT_TRUE(waitFor([&] { return !c.isQuartzAnimating(); }, 1000));
    EXPECT_EQ(pane->x(), T - Q);
    EXPECT_EQ(c.scrollTimeLineView()->width(), scrollWidth - Q);
    // Toggled again mid-slide: the slide turns back from where the pane stands.
    c.motionQuartzShow(false);
    QTest::qWait(60);
    const int midway = pane->x();
    EXPECT_GT(midway, T - Q);
    EXPECT_LT(midway, T);
    c.motionQuartzShow(true);
    EXPECT_TRUE(c.isQuartzAnimating());
    ASSERT_TRUE(waitFor([&] { return !c.isQuartzAnimating(); }, 1000));
    EXPECT_EQ(pane->x(), T - Q);
    c.window()->resize(1500, 800);
    EXPECT_EQ(pane->x(), pane->parentWidget()->width() - Q);
}

TEST_F(MainWndControllerTest, ABurstOfSelectionsYieldsTheLastKindOnce)
{
    MainWndController &c = make();
    RecordingEditors editors;
    c.setItemEditors(&editors);
    c.chooseItemType(1);
    c.editItem(); // nothing chosen yet: the alert
    EXPECT_EQ(alerts.asked.value(0), "Please select a clip to edit.");
    ASSERT_TRUE(waitFor([&] { return c.currentChooseItemType() == 1; }));
    c.editItem();
    ASSERT_TRUE(c.isEditing());
    editors.calls.clear();
    QElapsedTimer clock;
    clock.start();
    for (int kind : {1, 1, 2, -1, 3}) {
        c.chooseItemType(kind);
        QTest::qWait(100);
    }
    EXPECT_EQ(c.currentChooseItemType(), 1); // the last notice is not 0.3 s old yet
    ASSERT_TRUE(waitFor([&] { return c.currentChooseItemType() == 3; }));
    EXPECT_GE(clock.elapsed(), 400 + 250);
    EXPECT_EQ(editors.calls, QStringList({"end", "start 3"}));
    // -1 while editing: editing ends and does not start again.
    c.chooseItemType(-1);
    ASSERT_TRUE(waitFor([&] { return c.currentChooseItemType() == -1; }));
    EXPECT_FALSE(c.isEditing());
}

TEST_F(MainWndControllerTest, AChangeMarksEditedAtOnceAndRefreshesAfterTheDebounceEvenInAModalRun)
{
    MainWndController &c = make();
    c.changeTheProject();
    EXPECT_TRUE(c.isDocumentEdited()); // at once, so a quit now still saves
    QDialog modal;
    QStringList seenInModal;
    QTimer::singleShot(400, &modal, [&] {
        seenInModal = fake.log->take();
        modal.accept();
    });
    modal.exec();
    EXPECT_EQ(seenInModal, QStringList({"text:refresh", "music:refresh", "record:refresh"}));
}

TEST_F(MainWndControllerTest, APhotoProportionChangeReDerivesTheTimeline)
{
    MainWndController &c = make();
    fake.log->take();
    c.reflushPhotoKeepSourceRate(false);
    EXPECT_TRUE(c.isDocumentEdited());
}

TEST_F(MainWndControllerTest, TimelineWidthIsTheLongestTrackPlus40ButAtLeastTheVisibleWidth)
{
    MainWndController &c = make();
    c.scrollTimeLineView()->resize(900, c.scrollTimeLineView()->height());
    struct Case {
        float photoSeconds, others;
        int width;
    } cases[] = {{10, 500, 900}, {40, 500, 2040}, {10, 1500, 1540}};
    for (const Case &k : cases) {
        fake.photo->seconds = k.photoSeconds; // 50 px per second
        fake.text->lengthAtZoom1 = fake.music->lengthAtZoom1 = fake.record->lengthAtZoom1 = k.others;
        c.flushTimeLineBackViewSize();
        EXPECT_EQ(c.timeLineView()->width(), k.width) << k.photoSeconds;
        EXPECT_EQ(fake.photo->trackView()->width(), k.width);
    }
}

TEST_F(MainWndControllerTest, ZoomKeepsThePlayheadAtItsTime)
{
    MainWndController &c = make();
    fake.photo->seconds = 30;
    c.sliderBar()->setPlayPixel_(12 * 50);
    c.changeSlideZoomValue(0.4f);
    EXPECT_FLOAT_EQ(c.getTimeForScalePixel(c.getCurrentPointx()), 12.0f);
    EXPECT_FLOAT_EQ(c.getCurrentPointx(), 12 * 50 * 0.4f);
    EXPECT_EQ(fake.log->take(), QStringList({"photo:zoom", "text:zoom", "music:zoom", "record:zoom"}));
}

TEST_F(MainWndControllerTest, DeleteStopsAtTheFirstTrackThatDeletes)
{
    MainWndController &c = make();
    fake.text->hasChosenItem = fake.music->hasChosenItem = true;
    c.deleteSelection();
    EXPECT_EQ(fake.log->take(), QStringList({"photo:delete", "text:delete"}));
}

TEST_F(MainWndControllerTest, OpeningAProjectAppliesItsSizeZoomAndAutoCrop)
{
    auto item = std::make_shared<ProjectInfoItem>();
    item->strProjectCreationDate = "2026-01-02 10:00:00";
    item->strProjectName = "Holiday";
    item->szProjectResolution = QSizeF(640, 480);
    item->dSlideZoomValue = 0.6;
    item->bKeepStandardRatio = false;
    QDir(projects()).mkpath(item->strProjectCreationDate);
    const QString folder = QDir(projects()).filePath(item->strProjectCreationDate);
    ASSERT_TRUE(kv::KeyedArchiver::archiveRootObjectToFile(kv::objectVariant(item), QDir(folder).filePath("ProjectInfo")));
    QVariantMap tracks{{"photo", "slots"}, {"music", "song"}};
    ASSERT_TRUE(kv::KeyedArchiver::archiveRootObjectToFile(QVariant(tracks), QDir(folder).filePath("ProjectData")));

    MainWndController::Options options;
    options.dataFolder = data.path();
    options.renderController = library;
    options.mediaRoots = {data.filePath("none"), data.filePath("none"), data.filePath("none")};
    controller = std::make_unique<MainWndController>(fake.tracks(), options);
    controller->awakeFromNib();
    EXPECT_EQ(controller->exportSizePopUp().selectedTitle(), "640*480");
    EXPECT_EQ(g_exportSize.get(), QSizeF(640, 480));
    EXPECT_DOUBLE_EQ(g_TimeLineRate.get(), double(0.6f));
    EXPECT_FALSE(g_AutoCrop);
    EXPECT_EQ(controller->windowTitleShown(), "Holiday");
    EXPECT_EQ(fake.photo->value, "slots");
    EXPECT_EQ(fake.music->value, "song");
    QStringList reads;
    for (const QString &call : fake.log->take())
        if (call.endsWith(":read"))
            reads << call;
    EXPECT_EQ(reads, QStringList({"photo:read", "text:read", "music:read", "record:read"}));
    // 0.05 s later the preview is re-placed and the tracks re-derived, but opening changed
    // nothing: the project is not marked edited, and the clock reads 0.
    QStringList calls;
    ASSERT_TRUE(waitFor([&] { return (calls += fake.log->take()).contains("text:refresh"); }, 1000));
    QTest::qWait(300);
    EXPECT_FALSE(controller->isDocumentEdited());
    EXPECT_FALSE(controller->window()->isWindowModified());
    EXPECT_NEAR(double(controller->playShowView()->width()) / controller->playShowView()->height(), 640.0 / 480, 0.01);
    EXPECT_EQ(TimeShowView::timeText(controller->timeShowView()->showTime()), QStringLiteral("00:00:00.00"));
}

TEST_F(MainWndControllerTest, AnEmptyProjectOpensUneditedWithTheClockAtZero)
{
    MainWndController &c = make();
    QTest::qWait(400); // the opening's re-placing and the debounced re-render
    EXPECT_FALSE(c.isDocumentEdited());
    EXPECT_EQ(TimeShowView::timeText(c.timeShowView()->showTime()), QStringLiteral("00:00:00.00"));
    // The play-head at rest is time 0; a press further right seeks past it.
    EXPECT_FLOAT_EQ(c.getTimeForScalePixel(c.getCurrentPointx()), 0.0f);
    EXPECT_FLOAT_EQ(c.getScalePixelForTime(2.0f), c.getCurrentPointx() + 2 * MainWndController::kFallbackPixelsPerSecond);
}

TEST_F(MainWndControllerTest, SavingWritesTheTracksInOrderAndClearsTheEditedMark)
{
    MainWndController &c = make();
    EXPECT_TRUE(c.saveProjectInMain()); // nothing changed: nothing written
    EXPECT_TRUE(fake.log->take().isEmpty());
    fake.photo->value = "three photos";
    fake.photo->seconds = 12.7f;
    c.changeTheProject();
    ASSERT_TRUE(c.saveProjectInMain());
    EXPECT_FALSE(c.isDocumentEdited());
    QStringList saves;
    for (const QString &call : fake.log->take())
        if (call.endsWith(":save"))
            saves << call;
    EXPECT_EQ(saves, QStringList({"photo:save", "text:save", "music:save", "record:save"}));
    const QString folder = c.projectStore()->currentProjectPath();
    const QVariant data = kv::KeyedUnarchiver::unarchiveObjectWithFile(QDir(folder).filePath("ProjectData"));
    EXPECT_EQ(data.toMap().value("photo").toString(), "three photos");
    EXPECT_EQ(c.projectStore()->oCurrentProjectInfoItem()->iProjectLength, 12);
    // Closing saves an edited project before the tracks are emptied; deleting does not save.
    c.changeTheProject();
    c.willCloseProject();
    const QStringList closing = fake.log->take();
    EXPECT_LT(closing.indexOf("photo:save"), closing.indexOf("photo:clear"));
    c.changeTheProject();
    c.willDeleteProject();
    EXPECT_FALSE(fake.log->take().contains("photo:save"));
}

TEST_F(MainWndControllerTest, QuitAndSigtermSaveAnEditedProject)
{
    MainWndController &c = make();
    c.installSaveOnExit();
    fake.photo->value = "edited just before quitting";
    c.changeTheProject();
    AppStartup::runQuitHooks(); // what the application runs when it quits
    EXPECT_FALSE(c.isDocumentEdited());
    EXPECT_TRUE(fake.log->take().contains("photo:save"));

    // SIGTERM reaches the main loop through the self-pipe, never work in the handler.
    bool terminated = false;
    ASSERT_TRUE(TerminationSignal::install([&] { terminated = true; }));
    ::raise(SIGTERM);
    EXPECT_TRUE(waitFor([&] { return terminated; }, 2000));
}

TEST_F(MainWndControllerTest, OutputSizePopUpAndCustomSheet)
{
    MainWndController &c = make();
    EXPECT_EQ(c.exportSizePopUp().titles().size(), 10);
    const int item1920 = int(c.exportSizePopUp().titles().indexOf("1920*1080"));
    c.chooseExportSize(item1920);
    EXPECT_EQ(g_exportSize.get(), QSizeF(1920, 1080));
    ASSERT_TRUE(waitFor([&] { return c.isDocumentEdited(); }, 1000)); // re-rendered at the new size
    QTest::qWait(100); // the opening's own re-placing, 0.05 s after the project opened, is done too
    ASSERT_TRUE(c.saveProjectInMain());
    // The size already in use: set again, no change reported.
    c.chooseExportSize(item1920);
    QTest::qWait(120);
    EXPECT_FALSE(c.isDocumentEdited());

    CustomExportSizeWndController *sheet = c.customExportSize();
    struct Step {
        QString width, height;
        int code;
        QString title;
        int count;
    } steps[] = {{"1000", "600", 0, "1000*600", 11},  // inserted at index 1
                 {"800", "800", 0, "800*800", 11},    // the custom item retitled
                 {"400", "400", -1001, "800*800", 11}}; // cancelled: the current size again
    for (const Step &step : steps) {
        c.chooseExportSize(0);
        ASSERT_TRUE(sheet->isSheetUp());
        sheet->edtWidth()->setText(step.width);
        sheet->edtHeight()->setText(step.height);
        step.code == 0 ? sheet->exportSizeSetApply() : sheet->exportSizeSetCancel();
        EXPECT_FALSE(sheet->isSheetUp());
        EXPECT_EQ(c.exportSizePopUp().titles().size(), step.count);
        EXPECT_EQ(c.exportSizePopUp().titles().value(1), step.title);
        EXPECT_EQ(c.exportSizePopUp().selectedTitle(), step.title);
    }
}

TEST_F(MainWndControllerTest, PlayPauseAndEndRulesOnA10SecondTimeline)
{
    MainWndController &c = make();
    fake.photo->seconds = 10;
    PlayControl &player = c.playControl();
    player.seekPlayTime(9.85f);
    c.playMovie();
    ASSERT_TRUE(c.isPlaying());
    EXPECT_LT(player.playTime(), 0.2f); // started again from 0
    c.flushPlayTime(9.9f);
    EXPECT_FALSE(c.isPlaying()); // 0.1 s before the end it pauses itself

    fake.photo->seconds = 0.05f; // 2.5 px long
    player.seekPlayTime(0);
    c.playMovie();
    ASSERT_TRUE(c.isPlaying());
    c.flushPlayTime(0.05f);
    EXPECT_TRUE(c.isPlaying()); // shorter than 0.1 s: never pauses itself
    c.playMovie();
    EXPECT_FALSE(c.isPlaying());

    fake.photo->seconds = 0; // empty photo track: play starts nothing
    c.playMovie();
    EXPECT_FALSE(c.isPlaying());

    // While exporting, ticks move neither the display nor the play-head.
    fake.photo->seconds = 10;
    c.flushPlayTime(2);
    g_isConverting = true;
    c.flushPlayTime(5);
    g_isConverting = false;
    EXPECT_FLOAT_EQ(c.getCurrentPointx(), 100);
}

TEST_F(MainWndControllerTest, ThePlayheadDraggedLeftOfTheTrackSeeksToTheStart)
{
    MainWndController &c = make();
    fake.photo->seconds = 10;
    c.playControl().seekPlayTime(5);
    c.playVideoOnPixel(-40);
    EXPECT_FLOAT_EQ(c.playControl().playTime(), 0);
}

TEST_F(MainWndControllerTest, TheTitleIsLaidOverTheFrameWhereItLies)
{
    play_test::LibraryScope scope(QSizeF(320, 180));
    MainWndController &c = make();
    c.flushExportSize(QSizeF(320, 180));
    fake.photo->seconds = 10;
    fake.text->clips->setClips({TextTrackClip::withItem(play_test::makeTitle("KORVANE", 4), 0.0f, 4.0f)});
    c.textPlayControl().clearPlay();
    const kv::Picture frame = play_test::plain(320, 180, kv::Color::rgba(0.1, 0.3, 0.8));
    const auto compare = [&](float time) {
        c.playControl().seekPlayTime(time);
        const kv::Picture shown = c.flushPlayImage(frame);
        int changed = 0;
        for (int y = 0; y < 180; y += 4)
            for (int x = 0; x < 320; x += 4)
                changed += play_test::pixelAt(shown, x, y) != play_test::pixelAt(frame, x, y);
        return changed;
    };
    const int withTitle = compare(2.0f);
    EXPECT_GT(withTitle, 10);        // the title is drawn
    EXPECT_LT(withTitle, 80 * 45 / 2); // and the frame shows around it
    EXPECT_EQ(compare(6.0f), 0);     // no title there: the frame passes through
    EXPECT_FALSE(c.playShowView()->imageShow().isNull());
}

// The sheets and the export window belong to the main window: each opens centred over it and
// blocks it while it is up (the modal window whose transient parent is the main window).
TEST_F(MainWndControllerTest, SheetsAndTheExportWindowOpenCentredOverTheMainWindowAndBlockIt)
{
    MainWndController &c = make();
    QWidget *window = c.window();
    window->move(260, 140);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    AnsweringOpenPanel panel({});
    QPushButton *importPhotos = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->accessibleName() == QLatin1String("Import Photos") || button->text() == QLatin1String("Import Photos"))
            importPhotos = button;
    ASSERT_NE(importPhotos, nullptr);
    const auto expectOverTheWindow = [&](QWidget *sheet, const char *what) {
        ASSERT_TRUE(sheet->isVisible()) << what;
        EXPECT_EQ(sheet->parentWidget(), window) << what;
        EXPECT_NE(sheet->windowModality(), Qt::NonModal) << what;
        // Centred over the main window, kept on the screen (the test screen is smaller); the
        // frame's decorations are not known before it is shown.
        const QPoint centred = kv::ui::centredOrigin(sheet->frameGeometry().size(), window->frameGeometry(),
                                                     window->screen()->availableGeometry());
        EXPECT_LE((sheet->frameGeometry().topLeft() - centred).manhattanLength(), 16)
            << what << " at " << sheet->x() << "," << sheet->y();
        ASSERT_NE(sheet->windowHandle(), nullptr);
        EXPECT_EQ(QGuiApplication::modalWindow(), sheet->windowHandle()) << what;
        EXPECT_EQ(sheet->windowHandle()->transientParent(), window->windowHandle()) << what << " blocks the main window";
    };

    c.startLoadPhoto(3);
    expectOverTheWindow(c.importProgress()->window(), "the import sheet");
    c.endLoadPhoto();
    c.chooseExportSize(0);
    expectOverTheWindow(c.customExportSize()->window(), "the custom size sheet");
    c.customExportSize()->exportSizeSetCancel();

    fake.photo->seconds = 10;
    c.exportMovie(); // the popover: a destination opens the export window modally
    ASSERT_NE(c.exportController(), nullptr);
    c.exportController()->popover()->hide();
    bool checked = false;
    QTimer::singleShot(50, [&] {
        expectOverTheWindow(c.exportController()->exportWndController(), "the export window");
        EXPECT_EQ(c.exportController()->progressWndController()->parentWidget(), window);
        checked = true;
        c.exportController()->exportWndController()->reject();
    });
    c.exportController()->ExportMovie();
    EXPECT_TRUE(checked);

    QTest::mouseClick(importPhotos, Qt::LeftButton); // nothing up any more
    EXPECT_EQ(panel.requests.size(), 1);
}

TEST_F(MainWndControllerTest, ImportReportsFromTheWorkerReachTheSheetInOrder)
{
    MainWndController &c = make();
    AnsweringOpenPanel panel({"/a.jpg", "/b.jpg", "/c.jpg", "/d.jpg"});
    QList<double> values;
    QProgressBar *bar = c.importProgress()->window()->findChild<QProgressBar *>();
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { values << value / 1000.0; });
    c.importPhotoAndVideo();
    ASSERT_EQ(panel.requests.size(), 1);
    EXPECT_TRUE(panel.requests[0].allowsMultipleSelection);
    // The panel opens in the Pictures folder, titled after the button, listing every file.
    const kv::ui::OpenPanelRequest &asked = panel.requests[0];
    EXPECT_EQ(asked.title, QStringLiteral("Import Photos"));
    EXPECT_EQ(asked.prompt, QStringLiteral("Select"));
    EXPECT_EQ(asked.directory, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    EXPECT_EQ(asked.nameFilters(), QStringList{QStringLiteral("All files (*)")});
    EXPECT_EQ(fake.log->take(), QStringList({"photo:import 4 at -1"}));
    ASSERT_TRUE(waitFor([&] { return fake.photo->worker.joinable() && values.size() >= 5; }));
    fake.photo->worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(values, QList<double>({0.005, 0.25, 0.5, 0.75, 1.0}));
    EXPECT_FALSE(c.importProgress()->isStartProgress());
    EXPECT_FALSE(c.projectStore()->isImportRunning());
    // Reported on the main thread itself the calls run at once instead of waiting on themselves.
    c.startLoadPhoto(2);
    EXPECT_TRUE(c.importProgress()->isStartProgress());
    c.finishOneItemAdd();
    c.endLoadPhoto();
    EXPECT_FALSE(c.importProgress()->isStartProgress());

    // Import Music: one sound, from the Music folder.
    c.importAudioItem();
    ASSERT_EQ(panel.requests.size(), 2);
    const kv::ui::OpenPanelRequest &music = panel.requests[1];
    EXPECT_EQ(music.title, QStringLiteral("Import Music"));
    EXPECT_EQ(music.directory, QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    EXPECT_FALSE(music.allowsMultipleSelection);
    EXPECT_EQ(music.nameFilters(), QStringList{QStringLiteral("All files (*)")});
    EXPECT_TRUE(fake.log->take().contains("music:load /a.jpg at -1"));
}

} // namespace

namespace {

// The window over the timeline editor's own tracks, with this test's temporary folder (clips
// and photos are placed there; start-up sets it in the program).
class MainWndRealTracksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppStartup::resetProcessState();
        ASSERT_TRUE(QDir().mkpath(data.filePath("tmp")));
        savedTemp = g_TempPath.get();
        g_TempPath = data.filePath("tmp");
    }
    void TearDown() override
    {
        window.reset();
        g_TempPath = savedTemp;
        AppStartup::resetProcessState();
    }
    MainWndController &make()
    {
        MainWndController::Options options;
        options.dataFolder = data.path();
        options.mediaRoots = {data.filePath("none"), data.filePath("none"), data.filePath("none")};
        options.renderController = RenderController::withResourcePath(play_test::templatesDir());
        window = MainWndController::withEditorTracks(options);
        window->awakeFromNib();
        return *window;
    }

    kvtest::FixtureDir media;
    QTemporaryDir data;
    QString savedTemp;
    storetest::AnsweringAlerts alerts{kv::AlertDefaultReturn};
    std::unique_ptr<MainWndController> window;
};

// The audio clip editor opens on the chosen clip of the music track; an audio selection whose
// clip is gone opens nothing and does not crash.
TEST_F(MainWndRealTracksTest, AnAudioSelectionOpensTheClipEditorOnlyWithAClip)
{
    const QString song = kvtest::makeTone(media, "song.wav", 4.0);
    ASSERT_FALSE(song.isEmpty()) << "ffmpeg needed";
    MainWndController *c = &make();
    c->chooseItemType(4);
    ASSERT_TRUE(waitFor([&] { return c->currentChooseItemType() == 4; }));
    c->editItem();
    EXPECT_TRUE(c->isEditing());
    EXPECT_EQ(c->audioEditViewController()->editedItem(), nullptr);
    c->editItem();
    EXPECT_FALSE(c->isEditing());

    MusicLineViewController &music = c->editorTracks()->music->controller();
    ASSERT_TRUE(music.loadAudioItemFromPaths({song}, -1));
    ASSERT_EQ(music.musicItems().size(), 1);
    music.chooseItem(music.musicItems().first());
    c->editItem();
    EXPECT_EQ(c->audioEditViewController()->editedItem(), music.musicItems().first());
    c->stopEditItem();
    EXPECT_EQ(c->audioEditViewController()->editedItem(), nullptr);
}

// Quitting (the close button, the menu, SIGTERM) while photos are being imported: the import
// ends first and the project is saved with its photos; no "could not be saved" is shown for a
// save that then happens anyway.
TEST_F(MainWndRealTracksTest, QuittingDuringAnImportSavesTheImportWithoutAnAlert)
{
    QStringList photos;
    for (int i = 0; i < 5; ++i)
        photos << kvtest::makeImage(media, QStringLiteral("photo%1.jpg").arg(i), 1600, 1200);
    ASSERT_FALSE(photos.contains(QString())) << "ffmpeg needed";
    MainWndController *c = &make();
    c->installSaveOnExit();
    c->editorTracks()->photo->loadTemplateFromPaths(photos, -1);
    // The sheet is up: the worker now waits for the main thread to take its first photo.
    ASSERT_TRUE(waitFor([&] { return c->importProgress()->isStartProgress(); }));
    AppStartup::runQuitHooks(); // what the application runs when it quits

    EXPECT_EQ(alerts.asked, QStringList());
    EXPECT_EQ(c->editorTracks()->photo->controller().slotCount(), 5);
    EXPECT_FALSE(c->importProgress()->isStartProgress());
    EXPECT_FALSE(c->isDocumentEdited()) << "saved";
    EXPECT_EQ(c->projectStore()->oCurrentProjectInfoItem()->iProjectLength, qint64(c->getVideoLength()));
    EXPECT_GT(c->getVideoLength(), 1.0f);
}

} // namespace

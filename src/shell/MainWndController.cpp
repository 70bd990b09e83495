/*
 * Builds the main window and ties the tracks, players, project store, import, voice-over and
 * export together. The constructor makes what works without a window, and awakeFromNib builds the
 * panes once, when the window is first asked for. Changes go through reportChange, which can mark
 * the project edited at once and leaves the refresh of tracks and players to the last timer of a
 * burst. Playback reports back through flushPlayTime and flushPlayImage, which move the play-head
 * and fill the preview. The quit paths first stop playback, editing and imports and then save
 * through writeProject, which writes nothing while the project is not marked edited.
 */
#include "shell/MainWndController.h"
#include "shell/MainWndItemEditorsController.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/AlertService.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/OpenPanelService.h"
#include "platform/ui/UiGeometry.h"
#include "editor/TimelineAxisExtension.h"
#include "shell/AppStartup.h"
#include "shell/CustomExportSizeWndController.h"
#include "shell/EmptyPaneLabel.h"
#include "shell/MainWndEditorTracks.h"
#include "shell/HudCells.h"
#include "shell/ImportProgressWndController.h"
#include "shell/MediaGridModel.h"
#include "shell/PlayShowView.h"
#include "shell/TerminationSignal.h"
#include "shell/TimeShowView.h"
#include "shell/TimelineScrollView.h"
#include "shell/ToolControl.h"
#include "shell/UniversalMediaViewController.h"
#include "shell/WindowBackViews.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/ImageExtention.h"
#include "timeline/render/RenderController.h"
#include "timeline/play/TextPlayControl.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QMenuBar>
#include <QScreen>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSessionManager>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The main window: its close button asks the controller, its resizes re-place the panes.
class MainWndWindow : public QWidget
{
public:
    explicit MainWndWindow(MainWndController *controller) : controller_(controller) {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // A failed save the user chose to stay with keeps the window open.
        if (controller_->windowShouldClose())
            event->accept();
        else
            event->ignore();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        // The controller is called after the base class has handled the event. layoutWindowFrame
        // returns while the content view does not exist yet, so an event that comes during
        // building changes nothing.
        QWidget::resizeEvent(event);
        controller_->layoutWindowFrame();
    }

private:
    MainWndController *controller_;
};

// The play area: a frame change re-places the preview.
class PlayAreaView : public PlayAreaBackView
{
public:
    PlayAreaView(MainWndController *controller, QWidget *parent) : PlayAreaBackView(parent), controller_(controller) {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // flushPlayViewFrame reads this view's new size, and it returns until the preview inside
        // has been made.
        PlayAreaBackView::resizeEvent(event);
        controller_->flushPlayViewFrame();
    }

private:
    MainWndController *controller_;
};

// A y-up frame in a parent of the given height.
void place(QWidget *widget, const QRectF &yUp, qreal parentHeight)
{
    // The y axis is turned over against the parent's height: in a content view 236 high, a row at
    // y 40 that is 40 high gets the Qt top 236 - 40 - 40 = 156. The result is rounded to whole
    // points.
    widget->setGeometry(kv::ui::flipRect(yUp, parentHeight).toRect());
}

// A timer that fires once, also inside modal loops and drags (Qt serves timers in every
// nested event loop).
void fireOnce(QObject *context, int ms, std::function<void()> work)
{
    // Qt drops the call when the context object is destroyed first. That is why callers may
    // capture the controller in the work as long as they also pass it as the context.
    QTimer::singleShot(ms, context, std::move(work));
}

constexpr int kTimelineHeight = 250;  // the timeline area, above the 24-point bottom bar
// The rows set in placeTracks end at 120 + 100 = 220, which leaves 16 points above the photo
// track.
constexpr int kContentHeight = 236;   // the timeline content view: tracks and ruler band
constexpr int kHeaderWidth = 58;      // the track-header column
constexpr int kQuartzPaneWidth = 420; // the template pane
constexpr int kMidBarHeight = 40;
constexpr int kPlayStripHeight = 44;
constexpr int kMediaPaneWidth = 360;

} // namespace

// Makes the sheets, the render controller and the players, none of which needs a window.
// constructionLog_ notes the parts in the order they are made, so moving a step here also changes
// the log.
MainWndController::MainWndController(MainWndTracks tracks, Options options)
    : tracks_(std::move(tracks)), options_(std::move(options))
{
    customExportSizeWndController_ = std::make_unique<CustomExportSizeWndController>();
    constructionLog_ << QStringLiteral("CustomExportSizeWndController");
    importProgressWndController_ = std::make_unique<ImportProgressWndController>();
    constructionLog_ << QStringLiteral("ImportProgressWndController");
    // The callback captures this object, so the destructor has to remove the observer before
    // anything else goes.
    kv::NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("NotificationNewProject"), nullptr,
                                                        [this](const kv::Notification &) { createProject(); });
    // The players take the template library from the global when they are made.
    oRenderController_ = options_.renderController ? options_.renderController : RenderController::create();
    g_renderController = oRenderController_;
    constructionLog_ << QStringLiteral("g_renderController");
    textPlayControl_ = std::make_unique<TextPlayControl>();
    // The text, music and voice-over tracks may be missing; the players are then left without that
    // source.
    if (tracks_.text)
        textPlayControl_->setTextTimeLineViewController(tracks_.text->playSource());
    constructionLog_ << QStringLiteral("TextPlayControl");
    playControl_ = std::make_unique<PlayControl>();
    playControl_->setDelegate(this);
    constructionLog_ << QStringLiteral("PlayControl");
    // The photo source is set in either case: without a photo track the player gets an empty
    // record list that is held here.
    emptyPhotoSource_ = std::make_shared<PhotoTrackRecords>();
    playControl_->setPhotoLineViewController(tracks_.photo ? tracks_.photo->playSource() : emptyPhotoSource_);
    if (tracks_.music)
        playControl_->setMusicLineViewController(tracks_.music->playSource());
    // The player is given the address of a member. Its clips are the sounds of the photo track,
    // which flushPhotoAudioPlay renews at each start of playback.
    playControl_->setPhotoMusicLineView(&photoMusicLineView_);
    if (tracks_.record)
        playControl_->setRecordAudioLineViewController(tracks_.record->playSource());
}

// The order follows who can still call whom. The observer goes first because its callback uses
// this object, then the export controller and the item editors, which were built on this
// controller. The player is paused and loses its delegate, so it cannot report to an object that
// is going away. The window comes last, and only if it still exists.
MainWndController::~MainWndController()
{
    kv::NotificationCenter::defaultCenter().removeObserver(this);
    exportController_.reset();
    itemEditors_ = nullptr;
    ownedItemEditors_.reset();
    if (playControl_) {
        playControl_->pause();
        playControl_->setDelegate(nullptr);
    }
    if (window_)
        delete window_.data();
}

// Entries are null for missing tracks, so each loop over them tests the pointer. The order counts
// in deleteSelection, which stops at the first track that deletes something.
std::array<MainWndTrack *, 4> MainWndController::allTracks() const
{
    return {tracks_.photo.get(), tracks_.text.get(), tracks_.music.get(), tracks_.record.get()};
}

// The tracks other than the photo track, for steps where the photo track is served separately or
// not at all: a zoom change lays it out before these, and changeProjectTimer renews only the item
// times of these.
std::array<MainWndTrack *, 3> MainWndController::trackTracks() const
{
    return {tracks_.text.get(), tracks_.music.get(), tracks_.record.get()};
}

// Null until the window has been built, because the store belongs to the media panel. Callers test
// the result for this reason.
ProjectStore *MainWndController::projectStore() const
{
    return vCtrlUniversalMediaViewController_ ? &vCtrlUniversalMediaViewController_->projectStore() : nullptr;
}

// The tracks and the controller need each other. The tracks are made first because the constructor
// reads them, then they are told their owner, and at last the controller takes them over so that
// both live equally long. Having editorTracks_ set is also what makes awakeFromNib create the item
// editors and what voiceoverRecordSet needs to record.
std::unique_ptr<MainWndController> MainWndController::withEditorTracks(Options options)
{
    auto tracks = std::make_unique<EditorTracks>();
    auto controller = std::make_unique<MainWndController>(tracks->tracks(), std::move(options));
    tracks->setOwner(controller.get());
    controller->editorTracks_ = std::move(tracks);
    return controller;
}

// --- window -------------------------------------------------------------------------------

QWidget *MainWndController::window()
{
    awakeFromNib();
    return window_;
}

void MainWndController::awakeFromNib()
{
    // buildWindow sets window_ in its first steps, so a call of window() made while the panes are
    // still being built returns here instead of building a second set.
    if (window_)
        return;
    buildWindow();
    placeTracks();
    // Item editors that were set before the window is built are kept. Otherwise they are made
    // here, after the panes and tracks, and owned by this controller; itemEditors_ is the pointer
    // the other methods use in both cases.
    if (editorTracks_ && !itemEditors_) {
        ownedItemEditors_ = std::make_unique<MainWndItemEditorsController>(*this, *editorTracks_);
        itemEditors_ = ownedItemEditors_.get();
    }
    const QString dataFolder = this->dataFolder();
    auto *panel = vCtrlUniversalMediaViewController_.data();
    // The delegate, the parent for messages and the clock are set before the folders are handed
    // over and the listing starts, so they are in place for whatever the panel and its store do
    // with those folders.
    panel->setODelegate(this);
    panel->projectStore().setAlertParent(window_);
    if (options_.projectClock)
        panel->projectStore().setClock(options_.projectClock);
    // The order is used again below, where the folders are passed on by index: 0 for sound
    // recordings, 1 for video recordings, 2 for projects.
    const char *subfolders[3] = {"RecordAudio", "RecordVideo", "ProjectInfo"};
    QStringList folders;
    for (const char *name : subfolders) {
        const QString folder = QDir(dataFolder).filePath(QString::fromLatin1(name));
        // mkpath also succeeds for a folder that already exists. A failure is only logged: the
        // path still goes to the panel, and the start continues.
        if (!QDir().mkpath(folder))
            qWarning().noquote() << QStringLiteral("\nError In: %1\nCreate %2 Directory\n%3")
                                        .arg(QStringLiteral("initWithWindow"), QString::fromLatin1(name),
                                             QStringLiteral("cannot create %1").arg(folder));
        folders << folder;
    }
    panel->updateRecordAudioDirectory(folders[0]);
    panel->updateRecordVideoDirecotry(folders[1]);
    constructionLog_ << QStringLiteral("updateProjectInfoDirecotry");
    panel->updateProjectInfoDirecotry(folders[2]);
    // Damaged projects found by the listing are told once the window shows.
    QTimer::singleShot(0, this, [this] {
        if (ProjectStore *store = projectStore())
            store->tellDamagedProjects();
    });
    panel->startDisplaying();
    // This first call fills the size pop-up, which is empty after buildWindow, and the next one
    // places the preview for that size.
    flushExportSize(g_exportSize.get());
    flushPlayViewFrame();
}

void MainWndController::buildWindow()
{
    constexpr int W = kWindowWidth, H = kWindowHeight;
    window_ = new MainWndWindow(this);
    kv::ui::setAccessibleRole(window_, QAccessible::Window);
    // Qt puts its mark for unsaved changes where [*] stands once setDocumentEdited calls
    // setWindowModified. Each later title needs the placeholder too, as the one in
    // didUpdateProjectName has.
    window_->setWindowTitle(QStringLiteral("Korvane Studio[*]"));
    window_->setAccessibleName(QStringLiteral("Korvane Studio"));
    window_->setMinimumSize(kMinimumWidth, kMinimumHeight);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, kv::ui::grey(0.2));
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    // Everything but the menu bar lies in the content view, laid out y up at its height.
    content_ = new QWidget(window_);
    content_->setGeometry(0, 0, W, H);
    window_->resize(W, H);
    constructionLog_ << QStringLiteral("window");

    // The sheets open over the main window and block it.
    customExportSizeWndController_->setParentWindow(window_);
    importProgressWndController_->setParentWindow(window_);

    itemTitleBack_ = new WndTitleBackView(content_);
    place(itemTitleBack_, QRectF(0, H - 24, W, 24), H);
    itemTitleBack_->setWndTitle(QStringLiteral("Korvane Studio"));
    content_->installEventFilter(itemTitleBack_);

    // Left pane: the media panel (and, while editing, the item editors).
    vMediaBrowserBackView_ = new MediaSourceBackView(content_);
    // The panes above the middle bar start 250 + 24 + 40 = 314 points from the bottom.
    // windowDidResize repeats this sum and the rectangles below, so a change to the layout has to
    // be made in both places.
    const qreal topY = kTimelineHeight + 24 + kMidBarHeight;
    place(vMediaBrowserBackView_, QRectF(0, topY, kMediaPaneWidth, H - 24 - topY), H);
    vCtrlUniversalMediaViewController_ =
        new UniversalMediaViewController(vMediaBrowserBackView_, options_.mediaRoots, dataFolder());
    vCtrlUniversalMediaViewController_->setGeometry(vMediaBrowserBackView_->rect());
    constructionLog_ << QStringLiteral("UniversalMediaViewController");
    audioEditViewController_ = new AudioEditViewController(vMediaBrowserBackView_);
    audioEditViewController_->setGeometry(vMediaBrowserBackView_->rect());
    audioEditViewController_->setDelegate(this);
    // The audio editor lies over the same rectangle as the media panel and stays hidden until
    // startEditItem gives it a clip.
    audioEditViewController_->hide();

    // Right: the play strip (play button, time, voice-over) and the play area above it.
    auto *strip = new PlayAreaBackView(content_);
    place(strip, QRectF(kMediaPaneWidth, topY, W - kMediaPaneWidth, kPlayStripHeight), H);
    btnPlay_ = new HudButton(QString(), strip);
    setPlayButtonPlaying(false);
    QObject::connect(btnPlay_, &QPushButton::clicked, this, [this] { playMovie(); });
    btnVoiceoverRecord_ = new HudButton(QString(), strip);
    setRecordButtonRecording(false);
    QObject::connect(btnVoiceoverRecord_, &QPushButton::clicked, this, [this] { voiceoverRecordSet(); });
    vShowTime_ = new QWidget(strip);
    vShowTime_->setFocusPolicy(Qt::StrongFocus);
    // layoutPlayStrip uses the two buttons and the time holder without testing them, so all three
    // must exist by now. It also has to run before the time view below takes its size from the
    // holder.
    layoutPlayStrip(strip->width());
    timeShowView_ = new TimeShowView(vShowTime_);
    timeShowView_->setGeometry(vShowTime_->rect());
    vPlayAreaBackView_ = new PlayAreaView(this, content_);
    playShowView_ = new PlayShowView(vPlayAreaBackView_);
    place(vPlayAreaBackView_, QRectF(kMediaPaneWidth, topY + kPlayStripHeight, W - kMediaPaneWidth,
                                     H - 24 - topY - kPlayStripHeight), H);
    constructionLog_ << QStringLiteral("PlayShowView");

    // The middle bar: editing, import, titles, output size, zoom, templates, export.
    auto *mid = new MidControlBackView(content_);
    place(mid, QRectF(0, kTimelineHeight + 24, W, kMidBarHeight), H);
    // The buttons are kept in the order they are added, and midBarFrames lists its five widths in
    // that same order. A sixth button would get no place from layoutMidBar until it has a width
    // there. The action is moved into the connection, so nothing refers to this local helper
    // afterwards.
    auto addButton = [&](const QString &title, std::function<void()> action) {
        auto *button = new HudButton(title, mid);
        QObject::connect(button, &QPushButton::clicked, this, std::move(action));
        midButtons_.push_back(button);
        return button;
    };
    btnEdit_ = addButton(QStringLiteral("Edit"), [this] { editItem(); });
    addButton(QStringLiteral("Delete"), [this] { deleteSelection(); });
    addButton(QStringLiteral("Import Photos"), [this] { importPhotoAndVideo(); });
    addButton(QStringLiteral("Import Music"), [this] { importAudioItem(); });
    addButton(QStringLiteral("Add Text"), [this] { addText(); });
    templateButtonBackView_ = new TemplateButtonBackView(mid);
    templateButtonBackView_->setDelegate(this);
    zoomSlidView_ = new ZoomBackView(mid);
    // The same lower limit to which willOpenProjectWith raises a stored zoom, so an opened project
    // cannot ask for a zoom the control does not reach.
    zoomSlidView_->setMinValue_(0.4f);
    zoomSlidView_->setFloatValue_(float(g_TimeLineRate.get()));
    // Connected after the start value is set, so that setting it cannot run changeSlideZoomValue
    // while the timeline is still missing.
    zoomSlidView_->setOnZoomChanged([this](float zoom) { changeSlideZoomValue(zoom); });
    popExportSize_ = new HudPopUpButton(mid);
    kv::ui::setControlName(popExportSize_, QStringLiteral("Output size"));
    // activated is sent for a choice made by the user, also when the entry shown is chosen again.
    // So the changes made by syncSizePopUp do not come back as choices, and picking entry 0 a
    // second time opens the custom size sheet again.
    QObject::connect(popExportSize_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { chooseExportSize(index); });
    btnExport_ = new HudButton(QStringLiteral("Export"), mid);
    QObject::connect(btnExport_, &QPushButton::clicked, this, [this] { exportMovie(); });
    // Places the buttons, the templates, the zoom control, the pop-up and the export button
    // together; apart from the buttons they are used untested, so this follows the last of them.
    layoutMidBar(W);

    // The timeline: header column, scroll view with the content view, template pane.
    vTimelineBackView_ = new TimeLineBackView(content_);
    place(vTimelineBackView_, QRectF(0, 24, W, kTimelineHeight), H);
    vTimeLeftSortBackView_ = new TimeLeftSortBackView(vTimelineBackView_);
    vTimeLeftSortBackView_->setGeometry(0, 0, kHeaderWidth, kTimelineHeight);
    scrollTimeLineView_ = new TimelineScrollView(vTimelineBackView_);
    scrollTimeLineView_->setAccessibleName(QStringLiteral("Timeline"));
    scrollTimeLineView_->setFrameShape(QFrame::NoFrame);
    scrollTimeLineView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows drawn behind the tracks show through the scroll view.
    scrollTimeLineView_->setAutoFillBackground(false);
    scrollTimeLineView_->viewport()->setAutoFillBackground(false);
    scrollTimeLineView_->setGeometry(kHeaderWidth, 0, W - kHeaderWidth, kTimelineHeight);
    // Made without a parent because setWidget below hands it to the scroll view, which then owns
    // it.
    timeLineView_ = new TimeLineScaleView;
    timeLineView_->setAccessibleName(QStringLiteral("Tracks"));
    timeLineView_->setDelegate(this);
    timeLineView_->resize(W - kHeaderWidth, kContentHeight);
    scrollTimeLineView_->setWidget(timeLineView_);
    sliderBarViewController_ = std::make_unique<SliderBarViewController>(QRectF(0, 0, 12, kContentHeight), timeLineView_);
    sliderBarViewController_->setDelegate(this);
    constructionLog_ << QStringLiteral("SliderBarViewController");
    vQuartzPreviewBackView_ = new MediaSourceBackView(vTimelineBackView_);
    // The pane starts just outside the right edge, which is where moveInOrOutQuartz slides it in
    // from.
    vQuartzPreviewBackView_->setGeometry(W, 0, kQuartzPaneWidth, kTimelineHeight);
    vCtrlQuartzPreviewController_ = new QuartzPreviewController(oRenderController_, vQuartzPreviewBackView_);
    vCtrlQuartzPreviewController_->setGeometry(0, 0, kQuartzPaneWidth, kTimelineHeight);
    // Parked beside the timeline's right edge, and hidden there so that no screen reader lists it.
    vQuartzPreviewBackView_->hide();
    constructionLog_ << QStringLiteral("QuartzPreviewController");

    auto *bottom = new BottomBackView(content_);
    place(bottom, QRectF(0, 0, W, 24), H);
}

void MainWndController::placeTracks()
{
    // Origins of the track views (y up in the content view): voice-over 0, music 40, text 80,
    // photo 120.
    struct Row {
        MainWndTrack *track;
        qreal y, height;
        const char *name;
        const char *missing;
    } rows[] = {{tracks_.record.get(), 0, 40, "Voice-over track", "No voice-over track yet."},
                {tracks_.music.get(), 40, 40, "Music track", "No music track yet."},
                {tracks_.text.get(), 80, 40, "Text track", "No text track yet."},
                {tracks_.photo.get(), 120, 100, "Photo track", "No photo track yet: the timeline is not available."}};
    for (const Row &row : rows) {
        // A missing track, or one without a view, is replaced by a label in the same row, so the
        // rows keep their places and the user reads why one is empty.
        QWidget *view = row.track ? row.track->trackView() : nullptr;
        if (!view) {
            view = emptyPaneLabel(QString::fromLatin1(row.missing), timeLineView_);
            view->setFixedWidth(scrollTimeLineView_->width() - 20);
        } else {
            // A track is a list of its items for screen readers.
            view->setAccessibleName(QString::fromLatin1(row.name));
            kv::ui::setAccessibleRole(view, QAccessible::List);
        }
        // setParent hides a widget in Qt, so each view has to be shown again after it has been
        // placed.
        view->setParent(timeLineView_);
        place(view, QRectF(0, row.y, view->width(), row.height), kContentHeight);
        view->show();
    }
    // The tracks were given to the timeline after the slider bar and so lie above it in the
    // stacking order. Without raising it, the play-head would be covered by the tracks.
    sliderBarViewController_->sliderBarView()->raiseBar();
    flushTimeLineBackViewSize();
}

void MainWndController::showWindow()
{
    // The window is fitted to the screen once only, so a later call brings it forward at the size
    // and place the user gave it.
    if (!shownOnce_) {
        shownOnce_ = true;
        window();
        fitToScreen();
    }
    window()->show();
    window_->raise();
    window_->activateWindow();
}

QString MainWndController::dataFolder() const
{
    return options_.dataFolder.isEmpty() ? AppStartup::paths().dataFolder : options_.dataFolder;
}

void MainWndController::reflushPhotoKeepSourceRate(bool)
{
    changeTheProject();
}

void MainWndController::installSaveOnExit()
{
    // The hooks below are added to lists that this object cannot take them back from here, so a
    // second call must not add them again.
    if (saveOnExitInstalled_)
        return;
    saveOnExitInstalled_ = true;
    // The quit and signal hooks may run after this controller is gone. The guarded pointer is then
    // null: the quit hook does nothing, and the signal still ends the program.
    QPointer<MainWndController> self(this);
    // The last resort for a quit that did not come through quitApp: save, tell a failure.
    AppStartup::addQuitHook([self] {
        if (self)
            self->stopAndSave();
    });
    // SIGTERM (and SIGINT, SIGHUP) quit as the menu's Quit does: a failed save asks first.
    TerminationSignal::install([self] {
        if (self)
            self->quitApp();
        else
            QCoreApplication::quit();
    });
    // The session request exists only in a GUI application; with a plain core application the cast
    // gives null and this part is left out.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
            // The first attempt to save is silent, and the session goes on when nothing was
            // unsaved or the save worked. If it failed and the session manager allows no dialogs,
            // the project stays marked edited, so the quit hook will try once more.
            stopForLeaving();
            QString error;
            if (!documentEdited_ || writeProject(&error))
                return;
            // The session ends only when the user chose to leave the changes.
            if (!manager.allowsInteraction())
                return;
            // saveBeforeLeaving tries the save again before it asks. The right to show dialogs is
            // given back with release before the answer is passed on, and only a choice to stay
            // cancels the end of the session.
            const bool leave = saveBeforeLeaving();
            manager.release();
            if (!leave)
                manager.cancel();
            else
                setDocumentEdited(false); // left on purpose: the quit hook has nothing to save
        });
}

// Closing the main window ends the program. When it returns false the close event is ignored and
// the window stays. When it returns true the edited mark is already cleared, so the quit hook that
// follows finds nothing to write.
bool MainWndController::windowShouldClose()
{
    if (!applicationShouldTerminate())
        return false;
    QCoreApplication::quit();
    return true;
}

void MainWndController::stopForLeaving()
{
    // While playing, this also ends a voice-over recording, because playMovie stops the recording
    // when it pauses. The recording is therefore finished before the save that follows. The editor
    // is closed next, so no item is still open in it.
    stopPlay();
    stopEditItem();
    // The store refuses to save while photos are being imported: the import ends first, so
    // the project is saved with it instead of a false "could not be saved".
    if (tracks_.photo)
        tracks_.photo->waitForImports();
}

// For the quit hook, where leaving can no longer be called off: a failed save is told but no
// choice is offered. After quitApp or a closed window the mark is cleared and this writes nothing.
bool MainWndController::stopAndSave()
{
    stopForLeaving();
    return saveProjectInMain();
}

void MainWndController::flushPlayViewFrame()
{
    // The frame depends on the size of the play area and on the output size, so this runs after a
    // change of either. Resizes can come before the preview has been made.
    if (!vPlayAreaBackView_ || !playShowView_)
        return;
    const QRectF bounds(QPointF(0, 0), QSizeF(vPlayAreaBackView_->size()));
    const QRectF frame = ToolControl::sizeMaxInSourceRect(bounds, g_exportSize.get());
    place(playShowView_, frame, bounds.height());
    // A resize while an editor covers the play area keeps the preview hidden under it.
    playShowView_->setVisible(previewShown());
    playShowView_->raise();
}

// Computes the places in the middle bar from its width alone and touches no control. Buttons and
// templates are set from the left edge, while export, sizes and zoom are set from the right edge
// inwards, so spare width opens up between the templates and the zoom control.
MainWndController::MidBarFrames MainWndController::midBarFrames(int width)
{
    constexpr int kButtons[5] = {70, 70, 120, 110, 90};
    // The zoom control keeps its picture's size: its hit areas lie on the drawn marks.
    constexpr int zoom = ZoomBackView::kWidth;
    constexpr int kNatural = 996 + zoom; // every control at its own width
    // A bar that is too narrow takes the first 30 points from the size pop-up, which goes from 150
    // down to 120, and only the rest from the buttons. With 76 points missing, 46 are left for the
    // buttons. The scale is then 1 - 46 / 460 = 0.9, and the widths become 63, 63, 108, 99 and 81,
    // which is 46 less than before. The divisor 460 is the sum of the five widths and has to
    // follow them. At three quarters the buttons give about 115, so roughly 145 points can be
    // saved in all.
    int sizes = 150, deficit = std::max(0, kNatural - width);
    const int sizesCut = std::min(deficit, 30);
    sizes -= sizesCut;
    deficit -= sizesCut;
    // What is left comes off the five buttons in proportion, down to three quarters.
    const double scale = std::max(0.75, 1.0 - double(deficit) / 460.0);
    MidBarFrames frames;
    int x = 12;
    for (int i = 0; i < 5; ++i) {
        const int w = int(std::lround(kButtons[i] * scale));
        frames.buttons[size_t(i)] = QRect(x, 9, w, 22);
        x += w + 8;
    }
    x += 16;
    frames.templates = QRect(x, 6, TemplateButtonBackView::kSegmentWidth * TemplateButtonBackView::kSegmentCount, 28);
    // The export button ends 12 points before the right edge, the margin the first button has on
    // the left. The sizes and the zoom control are measured from its left side, so they move with
    // it.
    frames.exportButton = QRect(width - 122, 9, 110, 22);
    frames.sizes = QRect(frames.exportButton.left() - 18 - sizes, 9, sizes, 22);
    frames.zoom = QRect(frames.sizes.left() - 10 - zoom, (kMidBarHeight - ZoomBackView::kHeight) / 2, zoom, ZoomBackView::kHeight);
    return frames;
}

void MainWndController::layoutMidBar(int width)
{
    const MidBarFrames frames = midBarFrames(width);
    // Buttons and frames are matched by position, and the loop ends with the shorter of the two
    // lists.
    for (size_t i = 0; i < midButtons_.size() && i < frames.buttons.size(); ++i)
        if (midButtons_[i])
            midButtons_[i]->setGeometry(frames.buttons[i]);
    templateButtonBackView_->setGeometry(frames.templates);
    zoomSlidView_->setGeometry(frames.zoom);
    popExportSize_->setGeometry(frames.sizes);
    btnExport_->setGeometry(frames.exportButton);
}

void MainWndController::layoutWindowFrame()
{
    if (!window_ || !content_)
        return;
    // The menu bar takes its preferred height at the top, and the content view gets the rest,
    // never less than 0. The panes are laid out from the content view's height and so need not
    // know about the bar.
    const int bar = menuBar_ ? menuBar_->sizeHint().height() : 0;
    if (menuBar_)
        menuBar_->setGeometry(0, 0, window_->width(), bar);
    content_->setGeometry(0, bar, window_->width(), std::max(0, window_->height() - bar));
    windowDidResize();
}

void MainWndController::setMenuBar(QMenuBar *bar)
{
    QWidget *frame = window();
    // The old bar's height is read before the new bar replaces it. A first bar 24 points high
    // makes the window 24 points higher; replacing it with one of the same height adds 24 - 24 =
    // 0.
    const int before = menuBar_ ? menuBar_->sizeHint().height() : 0;
    menuBar_ = bar;
    bar->setParent(frame);
    bar->show();
    // The window grows by the bar, so the content keeps its size.
    frame->resize(frame->width(), frame->height() - before + bar->sizeHint().height());
    // Called directly, because a hidden window, or one whose size did not change, gets no resize
    // event at once.
    layoutWindowFrame();
}

// The natural size is given only when the screen offers both 1400 in width and 800 in height. On
// 1366 x 768, for instance, the width is at most 1366 and the height at most 768 less the title
// bar allowance. Neither value exceeds the natural one, and the height does not go below 0.
QSize MainWndController::windowSizeForScreen(const QSize &available, int menuBarHeight)
{
    const QSize natural(kWindowWidth, kWindowHeight + menuBarHeight);
    if (available.width() >= 1400 && available.height() >= 800)
        return natural;
    // A smaller screen: as much of it as the window may take, leaving room for the title bar.
    return QSize(std::min(natural.width(), available.width()),
                 std::min(natural.height(), std::max(0, available.height() - kTitleBarAllowance)));
}

// The play strip's controls: play at its left end, the time display in its middle and the
// voice-over button at its right end, whatever the window's width.
void MainWndController::layoutPlayStrip(int width)
{
    // In a strip 1000 wide the voice-over button runs from 940 to 984, which leaves 16 points at
    // the right as at the left, and the time display runs from 400 to 600.
    btnPlay_->setGeometry(16, 11, 44, 22);
    btnVoiceoverRecord_->setGeometry(width - 60, 11, 44, 22);
    vShowTime_->setGeometry((width - 200) / 2, 2, 200, 40);
}

void MainWndController::fitToScreen()
{
    // The window opens on the screen that holds the mouse pointer, or on the primary one when the
    // pointer is on none.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || !window_)
        return;
    const QRect available = screen->availableGeometry();
    const QSize size = windowSizeForScreen(available.size(), menuBar_ ? menuBar_->sizeHint().height() : 0);
    // The minimum is lowered before the resize. With the old minimum still in force, Qt would hold
    // the window at that size on a screen smaller than it.
    window_->setMinimumSize(std::min(kMinimumWidth, size.width()), std::min(kMinimumHeight, size.height()));
    window_->resize(size);
    // A window is placed by its frame, whose title bar stands above the size given.
    window_->move(available.left() + (available.width() - size.width()) / 2,
                  available.top() + std::max(0, (available.height() - size.height() - kTitleBarAllowance) / 2));
}

void MainWndController::windowDidResize()
{
    // Resizes that come before the timeline pane exists are left out, as buildWindow gives the
    // parts their first frames itself.
    if (!content_ || !vTimelineBackView_)
        return;
    const qreal W = content_->width(), H = content_->height();
    const qreal topY = kTimelineHeight + 24 + kMidBarHeight;
    place(itemTitleBack_, QRectF(0, H - 24, W, 24), H);
    place(vMediaBrowserBackView_, QRectF(0, topY, kMediaPaneWidth, H - 24 - topY), H);
    // The media panel and the editors that take its place fill the left pane.
    for (QWidget *child : vMediaBrowserBackView_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setGeometry(vMediaBrowserBackView_->rect());
    // The middle bar, the bottom bar and the play strip are not kept in members and are found by
    // their class. The play area is of the strip's class too and has to be excluded by pointer, or
    // it would be pressed into the strip's 44 points. Any further child of one of these classes
    // would be placed here as well.
    for (QWidget *child : content_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (dynamic_cast<MidControlBackView *>(child)) {
            place(child, QRectF(0, kTimelineHeight + 24, W, kMidBarHeight), H);
            layoutMidBar(int(W));
        }
        else if (dynamic_cast<BottomBackView *>(child))
            place(child, QRectF(0, 0, W, 24), H);
        else if (dynamic_cast<PlayAreaBackView *>(child) && child != vPlayAreaBackView_) {
            place(child, QRectF(kMediaPaneWidth, topY, W - kMediaPaneWidth, kPlayStripHeight), H);
            layoutPlayStrip(child->width());
        }
    }
    place(vPlayAreaBackView_, QRectF(kMediaPaneWidth, topY + kPlayStripHeight, W - kMediaPaneWidth,
                                     H - 24 - topY - kPlayStripHeight), H);
    place(vTimelineBackView_, QRectF(0, 24, W, kTimelineHeight), H);
    if (oViewsAnimation_)
        return; // the running slide ends at the frames for the new width
    // With a timeline pane 1200 wide and the templates open, the scroll view gets 1200 - 58 - 420
    // = 722 and the template pane starts at 780. Closed, the scroll view gets 1142 and the pane
    // waits at 1200, outside the visible part.
    const qreal T = vTimelineBackView_->width();
    scrollTimeLineView_->setGeometry(kHeaderWidth, 0, int(T - kHeaderWidth - (bIsQuartzVisible_ ? kQuartzPaneWidth : 0)),
                                     kTimelineHeight);
    vQuartzPreviewBackView_->setGeometry(int(bIsQuartzVisible_ ? T - kQuartzPaneWidth : T), 0, kQuartzPaneWidth,
                                         kTimelineHeight);
    vQuartzPreviewBackView_->setVisible(bIsQuartzVisible_);
    flushTimeLineBackViewSize();
}

// --- template pane --------------------------------------------------------------------------

void MainWndController::quartzShow(int type, bool shown)
{
    // The content is switched before the pane moves, and with animation only when the pane is
    // already in view; a hidden pane gets its content at once and then slides in. A call that
    // repeats the present state changes the content and starts no slide.
    enumQuartzPreviewType_ = type;
    switchQuartzToWithAnimation(bIsQuartzVisible_);
    if (shown != bIsQuartzVisible_) {
        bIsQuartzVisible_ = shown;
        moveInOrOutQuartz();
    }
}

void MainWndController::switchQuartzToWithAnimation(bool animated)
{
    if (!vCtrlQuartzPreviewController_)
        return;
    // Types 0 to 2 have their own lists, and every other value shows the text templates.
    switch (enumQuartzPreviewType_) {
    case 0:
        vCtrlQuartzPreviewController_->quartzSlideshowWithAnimation(animated);
        break;
    case 1:
        vCtrlQuartzPreviewController_->quartzMotionWithAnimation(animated);
        break;
    case 2:
        vCtrlQuartzPreviewController_->quartzTransitionWithAnimation(animated);
        break;
    default:
        vCtrlQuartzPreviewController_->quartzTextWithAnimation(animated);
        break;
    }
}

bool MainWndController::isQuartzAnimating() const
{
    return oViewsAnimation_ && oViewsAnimation_->state() == QAbstractAnimation::Running;
}

void MainWndController::moveInOrOutQuartz()
{
    if (!vTimelineBackView_)
        return;
    // A slide stopped before its end does not send finished, so it has to be discarded here. The
    // new one starts from where the views stand at that moment, so reversing the pane halfway does
    // not make it jump.
    if (oViewsAnimation_) {
        oViewsAnimation_->stop();
        oViewsAnimation_->deleteLater();
    }
    const QRect T = vTimelineBackView_->rect();
    const int L = kHeaderWidth, Q = kQuartzPaneWidth;
    // Both end frames come from the same width and the same flag, so the scroll view ends exactly
    // where the pane begins, or fills the rest when the pane is leaving.
    const QRect scrollEnd(L, 0, T.width() - L - (bIsQuartzVisible_ ? Q : 0), T.height());
    const QRect paneEnd(bIsQuartzVisible_ ? T.width() - Q : T.width(), 0, Q, T.height());
    auto *group = new QParallelAnimationGroup(this);
    for (auto [view, end] : {std::pair<QWidget *, QRect>{scrollTimeLineView_, scrollEnd}, {vQuartzPreviewBackView_, paneEnd}}) {
        auto *animation = new QPropertyAnimation(view, "geometry", group);
        animation->setDuration(200);
        animation->setStartValue(view->geometry());
        animation->setEndValue(end);
        group->addAnimation(animation);
    }
    // The comparison lets only the current slide clear the pointer and settle the pane's
    // visibility; one that has been replaced must not hide a pane that is just coming in. The
    // timeline is sized again in either case, since its least width follows the scroll view.
    QObject::connect(group, &QAbstractAnimation::finished, this, [this, group] {
        if (oViewsAnimation_ == group) {
            oViewsAnimation_ = nullptr;
            vQuartzPreviewBackView_->setVisible(bIsQuartzVisible_);
        }
        group->deleteLater();
        flushTimeLineBackViewSize();
    });
    oViewsAnimation_ = group;
    // The pane has to be visible during the slide in both directions. When it is leaving, the
    // finished handler hides it.
    vQuartzPreviewBackView_->show();
    vQuartzPreviewBackView_->raise();
    group->start();
}

// --- timeline services ----------------------------------------------------------------------

float MainWndController::getScalePixelForTime(float seconds)
{
    // The photo track is asked only about times up to its own end, hence the minimum. Its answer
    // goes to the axis extension together with the end of the slideshow in pixels and in seconds,
    // so that times behind the last photo can be placed as well. With no photo track, or an empty
    // one, the photo part is 0.
    const float length = getVideoLength();
    const float photoPixel = tracks_.photo && length > 0 ? tracks_.photo->getScalePixelForTime(std::min(seconds, length)) : 0;
    return TimelineAxisExtension::pixelForTime(seconds, photoPixel, allSlideshowLength(), length, float(g_TimeLineRate.get()));
}

float MainWndController::getTimeForScalePixel(float x)
{
    // The way back from getScalePixelForTime, built alike: the photo track answers for pixels up
    // to its end, and the extension gets that end in both units for the part behind it.
    const float pixels = allSlideshowLength();
    const float photoTime = tracks_.photo && pixels > 0 ? tracks_.photo->getTimeForScalePixel(std::min(x, pixels)) : 0;
    return TimelineAxisExtension::timeForPixel(x, photoTime, pixels, getVideoLength(), float(g_TimeLineRate.get()));
}

void MainWndController::flushDrawLine(const QList<float> &endTimes)
{
    if (timeLineView_)
        timeLineView_->flushDrawLine(endTimes);
}

float MainWndController::getCurrentPointx()
{
    // Before the slider bar exists, the play-head counts as standing at its leftmost position.
    return sliderBarViewController_ ? sliderBarViewController_->playPixel_() : SliderBarView::kMinPlayPixel;
}

float MainWndController::allSlideshowLength()
{
    return tracks_.photo ? tracks_.photo->pixelLength() : 0;
}

float MainWndController::getVideoLength()
{
    return tracks_.photo ? tracks_.photo->getPhotoLineTimeLength() : 0;
}

void MainWndController::flushTimeLineBackViewSize()
{
    if (!timeLineView_)
        return;
    float longest = 0;
    for (MainWndTrack *track : allTracks())
        if (track)
            longest = std::max(longest, track->pixelLength());
    // The timeline is 40 points longer than its longest track, rounded up, but never narrower than
    // the scroll view. A longest track of 1000.5 gives 1041; in a scroll view 1142 wide the result
    // is 1142.
    int width = int(std::ceil(longest + 40));
    width = std::max(width, scrollTimeLineView_->width());
    timeLineView_->resize(width, timeLineView_->height());
    // Every track spans the timeline: its clips are its view's children, so a narrower view
    // would cut them off and refuse drops and clicks past its edge.
    for (MainWndTrack *track : allTracks())
        if (QWidget *view = track ? track->trackView() : nullptr)
            view->resize(width, view->height());
    if (auto *bar = sliderBarViewController_ ? sliderBarViewController_->sliderBarView() : nullptr)
        bar->setFrameYUp(QRectF(0, 0, width, kContentHeight));
}

void MainWndController::chooseItemType(int kind)
{
    // Each notice raises the counter and starts its own timer with the same delay. Three quick
    // notices bring the counter to 3, their timers take it to 2, 1 and 0, and only the last one
    // acts, with the kind it was given. Each timer must lower the counter exactly once, or later
    // choices would never be carried out.
    ++chooseTimerCount_;
    fireOnce(this, kChooseDelayMs, [this, kind] { chooseItemTypeTimer(kind); });
}

void MainWndController::chooseItemTypeTimer(int kind)
{
    if (--chooseTimerCount_ >= 1)
        return; // a later notice of the burst decides
    chooseItemType_ = kind;
    // While editing, a new choice moves the editor along: the old one is closed and one for the
    // new kind opened. A negative kind means that nothing is chosen, and editing then simply ends.
    // Outside editing, the kind is just remembered for the Edit button.
    if (isEditing_) {
        stopEditItem();
        if (kind >= 0)
            startEditItem();
    }
}

void MainWndController::changeTheProject()
{
    reportChange(true);
}

void MainWndController::reportChange(bool edited)
{
    // The test is needed because playMovie toggles: without it, a change made while paused would
    // start playback.
    if (isPlaying())
        playMovie();
    // Marked at once, so a quit within the debounce still saves the change.
    if (edited)
        setDocumentEdited(true);
    // The same counting as in chooseItemType: every notice starts a timer, and the one that brings
    // the counter back to 0 does the work. A long row of changes thus costs a single refresh,
    // after the last of them.
    ++changeProjectTimerCount_;
    fireOnce(this, kChangeDelayMs, [this] { changeProjectTimer(); });
}

void MainWndController::changeProjectTimer()
{
    if (--changeProjectTimerCount_ >= 1)
        return;
    // The window was marked edited when the notice came (a save since then stays valid).
    for (MainWndTrack *track : trackTracks())
        if (track)
            track->refreshItemTime();
    // The order matters here. The tracks have renewed their item times above, then both players
    // are cleared, and the seek comes last so that it is served from the new state. The play-head
    // keeps its pixel, and its time is worked out from the changed layout.
    playControl_->clearPlay();
    textPlayControl_->clearPlay();
    playVideoOnPixel(getCurrentPointx());
}

void MainWndController::changeSlideZoomValue(float zoom)
{
    // The play-head's time on the layout before the change.
    const float time = getTimeForScalePixel(getCurrentPointx());
    // From here on the conversions use the new zoom, which is why the time was taken before this
    // line. The play-head stays at the same moment and moves to another pixel.
    g_TimeLineRate = double(zoom);
    // The photo track goes first because getScalePixelForTime asks it for positions and lengths,
    // both for the play-head and behind the last photo. The other tracks are laid out after it,
    // and the timeline's width, which needs the length of every track, comes at the end.
    if (tracks_.photo)
        tracks_.photo->flushZoomValue();
    if (sliderBarViewController_)
        sliderBarViewController_->setPlayPixel_(getScalePixelForTime(time));
    for (MainWndTrack *track : trackTracks())
        if (track)
            track->flushZoomValue();
    flushTimeLineBackViewSize();
}

float MainWndController::zoomSliderValue() const
{
    return zoomSlidView_ ? zoomSlidView_->floatValue_() : float(g_TimeLineRate.get());
}

void MainWndController::setZoomSliderValue(float value)
{
    if (zoomSlidView_)
        zoomSlidView_->setFloatValue_(value);
}

// --- editing ----------------------------------------------------------------------------------

void MainWndController::editItem()
{
    if (vShowTime_)
        vShowTime_->setFocus();
    // The button toggles: a second press closes the editor. To open one, a kind of 0 or more has
    // to be chosen, and playback is paused first.
    if (isEditing_) {
        stopEditItem();
    } else if (chooseItemType_ >= 0) {
        if (isPlaying())
            playMovie();
        startEditItem();
    } else {
        kv::AlertRequest alert;
        alert.messageText = QStringLiteral("Please select a clip to edit.");
        alert.defaultButton = QStringLiteral("OK");
        kv::AlertService::current()->runModal(alert, window_);
    }
}

void MainWndController::deleteSelection()
{
    // The editor is closed before the deletion, so that it is not left open on an item that no
    // longer exists.
    if (isEditing_)
        stopEditItem();
    // One press deletes in one track only: the first one, in the order of allTracks, that reports
    // a deletion ends the search.
    for (MainWndTrack *track : allTracks())
        if (track && track->deleteChosenItem())
            return;
}

void MainWndController::addText()
{
    if (tracks_.text)
        tracks_.text->addTextHere();
}

void MainWndController::startEditItem()
{
    // The media panel gives up its place first, since the editors use the same left pane.
    if (vCtrlUniversalMediaViewController_)
        vCtrlUniversalMediaViewController_->endDisplaying();
    // The editors find the selection's record themselves; a missing record opens nothing.
    if (chooseItemType_ == 4) {
        // The chosen clip of the music track, else of the voice-over track; none: no editor.
        MusicItemView *clip = editorTracks_ ? editorTracks_->music->controller().chooseMusicItem() : nullptr;
        if (!clip && editorTracks_)
            clip = editorTracks_->record->controller().chooseMusicItem();
        if (clip && audioEditViewController_)
            audioEditViewController_->startAudioEditWithItem(clip);
    } else if (itemEditors_) {
        itemEditors_->startEditing(chooseItemType_);
    }
    // The editing state is entered even when no editor was opened. The next press of the button
    // then goes through stopEditItem, which brings the media panel back.
    setIsEditing_(true);
}

// Many callers come here without asking whether an editor is open, so each step has to work
// without one. The audio editor is ended only when it holds a clip, and the media panel is shown
// again in any case.
void MainWndController::stopEditItem()
{
    if (itemEditors_)
        itemEditors_->endEditing();
    if (audioEditViewController_ && audioEditViewController_->editedItem())
        audioEditViewController_->endAudioEdit();
    if (vCtrlUniversalMediaViewController_)
        vCtrlUniversalMediaViewController_->startDisplaying();
    setIsEditing_(false);
}

bool MainWndController::previewShown() const
{
    // The slideshow slot's and the audio clip's editors leave the play area free.
    return !isEditing_ || chooseItemType_ == 0 || chooseItemType_ == 4;
}

namespace {

// A button showing a picture of the image folder; the words stand in when it is missing.
void showButtonPicture(HudButton *button, const QString &picture, const QString &words, const QString &tip)
{
    if (!button)
        return;
    const QImage image = kv::ui::NamedImage::image(picture);
    button->setTemplateImage(image);
    // The button shows either the picture or the words, never both. The accessible name is always
    // the words, so a screen reader can name a button that shows only a picture.
    button->setText(image.isNull() ? words : QString());
    button->setToolTip(tip);
    button->setAccessibleName(words);
}

} // namespace

void MainWndController::setIsEditing_(bool editing)
{
    // Set before previewShown is asked, as that reads the flag together with the chosen kind.
    isEditing_ = editing;
    if (playShowView_)
        playShowView_->setVisible(previewShown());
    if (editing)
        showButtonPicture(btnEdit_, QStringLiteral("EditImageDown.png"), QStringLiteral("Stop Edit"),
                          QStringLiteral("Stop Edit"));
    else
        showButtonPicture(btnEdit_, QStringLiteral("EditImage.png"), QStringLiteral("Edit"), QStringLiteral("Edit"));
}

// --- import -----------------------------------------------------------------------------------

kv::ui::OpenPanelRequest MainWndController::importPanelRequest(bool photos)
{
    // Opens in the user's Pictures or Music folder and lists every file, as the design's panel
    // has no type filter (the import judges a file by its content and says what it refused).
    kv::ui::OpenPanelRequest request;
    request.title = photos ? QStringLiteral("Import Photos") : QStringLiteral("Import Music");
    request.prompt = QStringLiteral("Select");
    request.directory = QStandardPaths::writableLocation(photos ? QStandardPaths::PicturesLocation
                                                                : QStandardPaths::MusicLocation);
    // Photos may be chosen in numbers, but importAudioItem takes only the first path, so the music
    // panel allows one file.
    request.allowsMultipleSelection = photos;
    return request;
}

void MainWndController::importPhotoAndVideo()
{
    const QStringList paths = kv::ui::OpenPanelService::current()->runModal(importPanelRequest(true), window_);
    if (!paths.isEmpty() && tracks_.photo)
        tracks_.photo->loadTemplateFromPaths(paths, -1);
}

void MainWndController::importAudioItem()
{
    const QStringList paths = kv::ui::OpenPanelService::current()->runModal(importPanelRequest(false), window_);
    // A cancelled panel, a missing track and a successful import all end here without a word. Only
    // a file the track refused leads to the message.
    if (paths.isEmpty() || !tracks_.music || tracks_.music->importAudioItem(paths.first()))
        return;
    tellSoundNotAdded(paths.first());
}

// Only the first file is named, so the list must hold at least one path. The path is copied into
// the call because the list may be gone by the time it runs.
void MainWndController::audioDidNotLoad(const QStringList &paths)
{
    // Told once the drop is over: a dialog inside the drop would hold the drag open.
    QTimer::singleShot(0, this, [this, path = paths.first()] { tellSoundNotAdded(path); });
}

void MainWndController::tellSoundNotAdded(const QString &path)
{
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("The file could not be added to the track.");
    alert.informativeText = QStringLiteral("\"%1\" has no sound of at least half a second that can be played.")
                                .arg(QFileInfo(path).fileName());
    alert.defaultButton = QStringLiteral("OK");
    kv::AlertService::current()->runModal(alert, window_);
}

// The worker is held until the store knows about the import and the sheet is up, so its first
// finished item cannot be reported before the counters are reset.
void MainWndController::startLoadPhoto(int count)
{
    // Waits for the main thread; on the main thread itself it runs at once.
    kv::performOnMainThreadAndWait([this, count] {
        if (auto *store = projectStore())
            store->setImportRunning(true);
        importProgressWndController_->startProgress(count);
    });
}

// Unlike the start and the end, this does not wait for the main thread, so the worker is not
// slowed down by the bar.
void MainWndController::finishOneItemAdd()
{
    importProgressWndController_->finishOneItemAdd();
}

void MainWndController::endLoadPhoto()
{
    kv::performOnMainThreadAndWait([this] {
        // The sheet is taken down before the store leaves its import state. When this call returns
        // both are done, and the worker can go on knowing that the import no longer holds back a
        // save.
        importProgressWndController_->endProgress();
        if (auto *store = projectStore())
            store->setImportRunning(false);
    });
}

void MainWndController::importDidFinish(const QStringList &refused, const QStringList &partial)
{
    kv::AlertRequest alert;
    // The headline counts the refused files and speaks of partly imported ones only when none was
    // refused. With 2 refused and 1 partial it reads "2 files were not imported.", and both lists
    // follow below it. At least one of the lists is expected to have entries.
    if (!refused.isEmpty())
        alert.messageText = refused.size() == 1 ? QStringLiteral("1 file was not imported.")
                                                : QStringLiteral("%1 files were not imported.").arg(refused.size());
    else
        alert.messageText = partial.size() == 1 ? QStringLiteral("1 file was imported only in part.")
                                                : QStringLiteral("%1 files were imported only in part.").arg(partial.size());
    QStringList parts;
    // join puts the mark between the lines and the prefix adds the first one: two lines a and b
    // become "• a" and "• b". An empty list would still give a single mark, which is why both uses
    // test for entries first.
    const auto bullets = [](const QStringList &lines) { return QStringLiteral("• ") + lines.join(QStringLiteral("\n• ")); };
    if (!refused.isEmpty())
        parts << QStringLiteral("Not imported:\n") + bullets(refused);
    if (!partial.isEmpty())
        parts << QStringLiteral("Imported, but only in part:\n") + bullets(partial);
    alert.informativeText = parts.join(QStringLiteral("\n\n"));
    kv::AlertService::current()->runModal(alert, window_);
}

void MainWndController::addPhotoLineMusicItem(const QString &path, float audioLength, float startTime, float endTime)
{
    QList<AudioTrackClip> clips = photoMusicLineView_.aryMusicItems();
    AudioTrackClip clip;
    // Ids count from 1 in the order of adding; after flushPhotoAudioPlay has emptied the list, the
    // numbers start again at 1.
    clip.itemId = quint64(clips.size()) + 1;
    clip.audioPath = path;
    clip.itemStartTime_ = startTime;
    clip.itemEndTime_ = endTime;
    // The trim values select the whole sound, from 0 to its length, while the start and end times
    // say where it lies on the timeline. They are independent: a sound of 30 seconds may cover
    // only 5 seconds of the slideshow.
    clip.trimStart_ = 0;
    clip.trimEnd_ = audioLength;
    clip.volumeValue = 1.0f;
    clips << clip;
    photoMusicLineView_.setMusicItems(clips);
}

void MainWndController::flushPhotoAudioPlay()
{
    // Emptied first because addPhotoLineMusicItem only appends. Clips left from the last start
    // would otherwise remain beside the new ones.
    photoMusicLineView_.setMusicItems({});
    if (tracks_.photo)
        tracks_.photo->flushPhotoLineAudioItem();
}

// --- voice-over -------------------------------------------------------------------------------

void MainWndController::voiceoverRecordSet()
{
    // The button toggles too: during a recording it stops it and does not open the dialog.
    // playMovie relies on this when it ends a recording.
    if (isRecordingVoiceOver()) {
        stopAudioRecord();
        return;
    }
    if (!editorTracks_)
        return; // no voice-over track to record onto
    if (!recordAudioWndController_)
        recordAudioWndController_ = new RecordAudioWndController(nullptr, window_);
    // The button shows the recording state while the dialog is open and keeps it if the recording
    // starts. Every other way through, a cancelled dialog or a failed start, reaches the last
    // line, which turns it back.
    setRecordButtonRecording(true);
    recordAudioWndController_->resetVideoAudioDevicePopBtn();
    recordAudioWndController_->startGetLevel();
    recordAudioWndController_->exec();
    // exec runs its own event loop, in which the dialog may go away, so the pointer is tested
    // again before it is used.
    if (recordAudioWndController_ && recordAudioWndController_->wasStartChosen()) {
        voiceOverSession_ = std::make_unique<VoiceOverSession>(*recordAudioWndController_, editorTracks_->voiceOver(), *this);
        if (voiceOverSession_->start())
            return;
        // The failed session is dropped before the message opens, so that nothing done while the
        // message stands finds a recording that never began. The reason is read from the dialog's
        // recorder, which outlives the session.
        voiceOverSession_.reset();
        tellVoiceOver(QStringLiteral("The recording could not start."),
                      recordAudioWndController_->audioRecorder().lastError());
    }
    setRecordButtonRecording(false);
}

void MainWndController::tellVoiceOver(const QString &message, const QString &detail)
{
    kv::AlertRequest alert;
    alert.messageText = message;
    alert.informativeText = detail;
    alert.defaultButton = QStringLiteral("OK");
    kv::AlertService::current()->runModal(alert, window_);
}

void MainWndController::stopAudioRecord()
{
    if (!voiceOverSession_)
        return;
    // The result is taken by value because the session that produced it is destroyed on the next
    // line.
    const VoiceOverSession::Ending ending = voiceOverSession_->stop();
    voiceOverSession_.reset();
    setRecordButtonRecording(false);
    // Every finished recording goes to the recordings browser, placed on the track or not:
    // the temporary folder it was written to is emptied at the next start.
    const bool filed = !ending.path.isEmpty() && vCtrlUniversalMediaViewController_->loadReocrdAudio(ending.path);
    if (filed)
        qInfo().noquote() << QStringLiteral("Load Record Audio = %1").arg(ending.path);
    // Nothing is said when the recording is both on the track and filed. Otherwise the headline
    // names what failed, placing before filing, and the details add the reason and where the file
    // is now. If it was not placed but filed, the text gives the reason and says it is kept among
    // the recordings. With an empty path there is no file to speak of, and only the reason is
    // shown.
    if (ending.placed && filed)
        return;
    QStringList detail;
    if (!ending.placed)
        detail << ending.reason;
    if (!ending.path.isEmpty())
        detail << (filed ? QStringLiteral("The recording is kept in the voice-over recordings.")
                         : QStringLiteral("The recording could not be filed with the voice-over recordings; "
                                          "it stays at \"%1\" until the program starts again.")
                               .arg(ending.path));
    tellVoiceOver(ending.placed ? QStringLiteral("The recording was not filed.")
                                : QStringLiteral("The recording was not put on the voice-over track."),
                  detail.join(QLatin1Char(' ')));
}

// --- playback ---------------------------------------------------------------------------------

bool MainWndController::isPlaying() const
{
    return playControl_->playState() == 1;
}

void MainWndController::setPlayButtonPlaying(bool playing)
{
    if (playing)
        showButtonPicture(btnPlay_, QStringLiteral("Pause.png"), QStringLiteral("Pause"), QStringLiteral("Pause"));
    else
        showButtonPicture(btnPlay_, QStringLiteral("Play.png"), QStringLiteral("Play"), QStringLiteral("Play"));
}

void MainWndController::setRecordButtonRecording(bool recording)
{
    if (recording)
        showButtonPicture(btnVoiceoverRecord_, QStringLiteral("VoiceoverStop.png"), QStringLiteral("Stop Recording"),
                          QStringLiteral("Stop Record Voiceover"));
    else
        showButtonPicture(btnVoiceoverRecord_, QStringLiteral("VoiceoverRecord.png"),
                          QStringLiteral("Record Voice-over"), QStringLiteral("Record a Voiceover"));
}

void MainWndController::playMovie()
{
    if (vShowTime_)
        vShowTime_->setFocus();
    // Playback is paused before the recording is ended. The test for a running recording is needed
    // because voiceoverRecordSet would otherwise open the recording dialog.
    if (isPlaying()) {
        pausePlay();
        if (isRecordingVoiceOver())
            voiceoverRecordSet();
        return;
    }
    // A slideshow less than one pixel long counts as empty, and the button then does nothing.
    if (allSlideshowLength() < 1)
        return;
    // The editor is closed before the sounds are collected, so playback starts from the finished
    // state of the items.
    if (isEditing_)
        stopEditItem();
    flushPhotoAudioPlay();
    play();
}

void MainWndController::stopPlay()
{
    // playMovie toggles, so without this test a request to stop would start playback.
    if (isPlaying())
        playMovie();
}

void MainWndController::pausePlay()
{
    playControl_->pause();
    setPlayButtonPlaying(false);
}

void MainWndController::play()
{
    // Starting near the end begins again from 0. With a length of 10 s the limit is 9.8, and
    // flushPlayTime stops playback at 9.9, so a slideshow that has run through starts over at the
    // next press, while one paused at 9.5 goes on from there.
    if (playControl_->playTime() >= getVideoLength() - 0.2f)
        playControl_->seekPlayTime(0);
    playControl_->play();
    setPlayButtonPlaying(true);
}

// Seeks by a position on the timeline. changeProjectTimer uses it as well to bring up the picture
// at the play-head again, so during a recording that refresh does not seek either.
void MainWndController::playVideoOnPixel(float x)
{
    if (isRecordingVoiceOver())
        return; // the recording's start stays where it began
    // A drag left of the track never seeks before the start.
    playControl_->seekPlayTime(std::max(0.0f, getTimeForScalePixel(std::max(0.0f, x))));
}

void MainWndController::flushPlayTime(float time)
{
    // During an export the time display and the play-head stay as they are.
    if (g_isConverting)
        return;
    if (timeShowView_)
        timeShowView_->setShowTime(time);
    if (sliderBarViewController_)
        sliderBarViewController_->setPlayPixel_(getScalePixelForTime(time));
    const float length = getVideoLength();
    // Stops playback a tenth of a second before the end: with 10 s, at 9.9. The least length of
    // 0.1 keeps an empty timeline from counting as played through at time 0, and as isPlaying is
    // tested here, playMovie can only pause. A voice-over that is being recorded ends with it.
    if (time >= 0 && time >= length - 0.1f && length >= 0.1f && isPlaying())
        playMovie();
}

kv::Picture MainWndController::flushPlayImage(const kv::Picture &image)
{
    // Serves the preview and the export. While converting, the text is taken for the time of the
    // converted frame and the picture is only returned; otherwise it is also shown in the preview.
    const bool converting = g_isConverting;
    const float time = converting ? playControl_->videoConvertedTime() : playControl_->playTime();
    const kv::Picture text = textPlayControl_->getImageForTextAtTime(time);
    // The text lies on top of the picture. When there is no text at this time, the picture passes
    // through unchanged and no blending is done.
    const kv::Picture result = text.isNull() ? image : ImageExtention::sourceOverImage(text, image);
    if (!converting && playShowView_) {
        playShowView_->setImageShow(result);
        playShowView_->update();
    }
    return result;
}

// --- projects -------------------------------------------------------------------------------

void MainWndController::didCreateProject()
{
    ProjectStore *store = projectStore();
    // Without an open project there is no record to fill in.
    if (!store || !store->oCurrentProjectInfoItem())
        return;
    ProjectInfoItem &record = *store->oCurrentProjectInfoItem();
    // The length is cut to whole seconds: 12.9 becomes 12. writeProject stores it the same way.
    record.iProjectLength = qint64(getVideoLength());
    record.szProjectResolution = g_exportSize.get();
    record.imgPreviewImage = tracks_.photo ? tracks_.photo->projectImage() : QImage();
    record.bKeepStandardRatio = g_AutoCrop;
    record.dSlideZoomValue = zoomSliderValue();
    store->updateCurrentProject();
}

void MainWndController::willOpenProjectWith(const QVariantMap *dictionary)
{
    ProjectStore *store = projectStore();
    const auto record = store ? store->oCurrentProjectInfoItem() : nullptr;
    // The project's own settings are applied before the tracks read their data, so the items are
    // laid out with the project's zoom and size and not with those of the last project.
    if (record) {
        didUpdateProjectName(record->strProjectName);
        flushExportSize(record->usableResolution());
        // The preview is placed and rendered again at the project's size, but opening changes
        // nothing in the project: it is not marked edited.
        fireOnce(this, 50, [this] {
            flushPlayViewFrame();
            reportChange(false);
        });
        g_AutoCrop = record->bKeepStandardRatio;
        // A damaged zoom (0, negative, not a number) opens at 1.0, the start-up zoom.
        double zoom = record->dSlideZoomValue;
        // The test is written in the negative so that a value that is not a number, for which both
        // comparisons are false, also comes here. 0.2 is raised to 0.4 and 3 is lowered to 1.0; 0,
        // -1, an infinite value and one that is not a number give 1.0.
        if (!(zoom >= 0.4 && zoom <= 1.0))
            zoom = std::isfinite(zoom) && zoom > 0 ? std::clamp(zoom, 0.4, 1.0) : 1.0;
        // The control is set to the corrected zoom and the change is then carried out directly, so
        // the layout does not depend on whether the control reports a value set by the program.
        setZoomSliderValue(float(zoom));
        changeSlideZoomValue(float(zoom));
    }
    for (MainWndTrack *track : allTracks())
        if (track)
            track->readAllDateFromDic(dictionary);
    flushTimeLineBackViewSize();
    // A project opens at its start: the last project's play-head may lie past this one's end.
    playControl_->seekPlayTime(0);
    // Cleared after all tracks have read, so that notices raised by reading do not leave the
    // project marked edited. The delayed report above passes false for the same reason.
    setDocumentEdited(false);
    tellMissingMedia();
}

QStringList MainWndController::missingMediaFiles()
{
    QStringList missing;
    for (MainWndTrack *track : allTracks())
        if (track)
            missing << track->missingMediaFiles();
    return missing;
}

void MainWndController::tellMissingMedia(bool waitForWindow)
{
    // The project opened while the window is made (at start-up) is told about once the window
    // shows, so the message stands over it.
    if (waitForWindow && (!window_ || !window_->isVisible())) {
        // The second call passes false and so cannot put itself off again: the message comes then,
        // even if the window is still hidden.
        QTimer::singleShot(0, this, [this] { tellMissingMedia(false); });
        return;
    }
    const QStringList missing = missingMediaFiles();
    if (missing.isEmpty())
        return;
    const ProjectStore *store = projectStore();
    const auto record = store ? store->oCurrentProjectInfoItem() : nullptr;
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("%1 of the project \"%2\" cannot be found or read.")
                            .arg(missing.size() == 1 ? QStringLiteral("A media file") : QStringLiteral("%1 media files").arg(missing.size()),
                                 record ? record->strProjectName : QString());
    alert.informativeText = missing.join(QLatin1Char('\n')) +
                            QStringLiteral("\n\nTheir items stay on the timeline, marked as missing, and are saved "
                                           "with the project; an export shows them black.");
    kv::AlertService::current()->runModal(alert, window_);
}

bool MainWndController::willCloseProject()
{
    stopPlay();
    stopEditItem();
    // On false the tracks still hold everything, since they are cleared only after the changes
    // were saved or the user chose to give them up. The mark is reset after the clearing, so that
    // change notices from it do not count.
    if (!saveBeforeLeaving())
        return false;
    clearAllTracks();
    setDocumentEdited(false);
    return true;
}

void MainWndController::willDeleteProject()
{
    // Nothing is saved here, because the project is about to be removed. Clearing the mark also
    // keeps a later leave from writing the emptied tracks.
    stopPlay();
    stopEditItem();
    clearAllTracks();
    setDocumentEdited(false);
}

void MainWndController::clearAllTracks()
{
    for (MainWndTrack *track : allTracks())
        if (track)
            track->clearAllData();
}

void MainWndController::didUpdateProjectName(const QString &name)
{
    if (itemTitleBack_) {
        itemTitleBack_->setWndTitle(name);
        itemTitleBack_->update();
    }
    if (window_)
        window_->setWindowTitle(QStringLiteral("%1[*] - Korvane Studio").arg(name));
}

QString MainWndController::windowTitleShown() const
{
    return itemTitleBack_ ? itemTitleBack_->wndTitle() : QString();
}

void MainWndController::createProject()
{
    // This is also what the new project notice runs, so playback and editing end here before the
    // store is asked, whichever way the request came.
    stopPlay();
    stopEditItem();
    if (ProjectStore *store = projectStore())
        store->createProject();
}

void MainWndController::saveTheProject()
{
    ProjectStore *store = projectStore();
    // The save command given by the user: unlike saveProject, it says so when no project is open,
    // and adds the store's last error if there is one.
    if (store && store->oCurrentProjectInfoItem()) {
        saveProject();
        return;
    }
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("There is no open project to save.");
    alert.informativeText = store && !store->lastError().isEmpty() ? store->lastError() : QString();
    kv::AlertService::current()->runModal(alert, window_);
}

void MainWndController::saveProject()
{
    // While the import sheet is up the request is dropped without a message, as the store would
    // refuse it.
    if (importProgressWndController_->isStartProgress())
        return;
    // False only while writeProject is inside the store, so a save asked for during a running save
    // does not start a second one.
    if (bCanSaveNow_)
        saveProjectInMain();
    else
        qInfo() << "Cannot Save Now";
}

bool MainWndController::saveProjectInMain()
{
    QString error;
    // A save that fails is told only when there are changes to lose. The return value is true when
    // nothing unsaved remains, which includes a project that had no changes.
    if (writeProject(&error))
        return true;
    if (!documentEdited_)
        return false; // no project open, nothing to lose
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("The project could not be saved.");
    alert.informativeText = error + QStringLiteral("\n\nYour changes are still in the window.");
    kv::AlertService::current()->runModal(alert, window_);
    return false;
}

// Returns true when nothing is left to save and fills in the error only when it returns false. A
// missing project is tested before the edited mark, so it counts as a failure even without
// changes. An unchanged project is not written at all.
bool MainWndController::writeProject(QString *error)
{
    ProjectStore *store = projectStore();
    if (!store || !store->oCurrentProjectInfoItem()) {
        *error = QStringLiteral("No project is open to save into.");
        return false;
    }
    if (!documentEdited_)
        return true;
    ProjectInfoItem &record = *store->oCurrentProjectInfoItem();
    record.iProjectLength = qint64(getVideoLength());
    record.szProjectResolution = g_exportSize.get();
    record.imgPreviewImage = tracks_.photo ? tracks_.photo->projectImage() : QImage();
    record.bKeepStandardRatio = g_AutoCrop;
    record.dSlideZoomValue = g_TimeLineRate.get();
    // Set around the store's call so that saveProject can tell that a save is running.
    bCanSaveNow_ = false;
    // The store is given a function and not the finished data: when it is called, each track puts
    // its part into one common dictionary.
    const bool saved = store->saveCurrentProject([this] {
        QVariantMap dictionary;
        for (MainWndTrack *track : allTracks())
            if (track)
                track->saveAllDateIntoDic(dictionary);
        return dictionary;
    });
    bCanSaveNow_ = true;
    if (!saved) {
        // The old project is intact; the edits stay in the window and marked unsaved.
        *error = store->lastError();
        qWarning().noquote() << "project save failed:" << *error;
        return false;
    }
    // Reached only after a successful save. Clearing the mark earlier would make the next attempt
    // return at once, without writing the edits that failed to be saved.
    setDocumentEdited(false);
    return true;
}

// True means the caller may go on, either because everything is saved or because the user gave the
// changes up. In the second case the project is still marked edited, so callers that go on to quit
// clear the mark themselves; otherwise the quit hook would write what the user chose to leave.
bool MainWndController::saveBeforeLeaving()
{
    for (;;) {
        QString error;
        // Each round tries the save anew, so Try Again needs nothing more than another turn of the
        // loop.
        if (!documentEdited_ || writeProject(&error))
            return true;
        const ProjectStore *store = projectStore();
        const auto record = store ? store->oCurrentProjectInfoItem() : nullptr;
        kv::AlertRequest alert;
        alert.messageText = record ? QStringLiteral("The project \"%1\" could not be saved.").arg(record->strProjectName)
                                   : QStringLiteral("The changes could not be saved.");
        alert.informativeText = error + QStringLiteral("\n\nYour changes are still in the window. Try again (for "
                                                       "example once there is room on the disk), leave without "
                                                       "saving them (the project keeps what was saved last), or "
                                                       "cancel to stay.");
        alert.defaultButton = QStringLiteral("Cancel");
        alert.alternateButton = QStringLiteral("Leave Without Saving");
        alert.otherButton = QStringLiteral("Try Again");
        const int answer = kv::AlertService::current()->runModal(alert, window_);
        if (answer == kv::AlertAlternateReturn)
            return true;
        // Everything except Try Again ends here and counts as staying, so a message closed in
        // another way cannot lose changes.
        if (answer != kv::AlertOtherReturn)
            return false;
    }
}

bool MainWndController::applicationShouldTerminate()
{
    stopForLeaving();
    if (!saveBeforeLeaving())
        return false;
    setDocumentEdited(false); // saved, or left on purpose: the quit hook has nothing to do
    return true;
}

void MainWndController::quitApp()
{
    if (applicationShouldTerminate())
        QCoreApplication::quit();
}

bool MainWndController::windowWillClose()
{
    // Takes the same steps as applicationShouldTerminate but neither quits nor clears the edited
    // mark.
    stopForLeaving();
    return saveBeforeLeaving();
}

void MainWndController::setDocumentEdited(bool edited)
{
    // Saving is decided by this flag alone. The window only shows it, so the flag also works
    // before there is a window.
    documentEdited_ = edited;
    if (window_)
        window_->setWindowModified(edited);
}

// --- output size ------------------------------------------------------------------------------

void MainWndController::syncSizePopUp()
{
    if (!popExportSize_)
        return;
    // Refilling the list and selecting an entry send signals about the current index, which nobody
    // should take for a choice.
    const QSignalBlocker block(popExportSize_);
    // The list is rebuilt only when the number of entries differs. Otherwise just the texts are
    // replaced, so that a changed custom size gets its new title in place.
    if (popExportSize_->count() != exportSizes_.titles().size()) {
        popExportSize_->clear();
        popExportSize_->addItems(exportSizes_.titles());
    } else {
        for (int i = 0; i < exportSizes_.titles().size(); ++i)
            popExportSize_->setItemText(i, exportSizes_.titles()[i]);
    }
    popExportSize_->setCurrentIndex(exportSizes_.selectedIndex());
}

void MainWndController::chooseExportSize(int index)
{
    // Kept from before the change, both as the basis for the new size and to see afterwards
    // whether anything changed.
    const QSizeF remembered = g_exportSize.get();
    if (index != 0) {
        exportSizes_.selectIndex(index);
        const QSizeF size = exportSizes_.exportSize(remembered);
        flushExportSize(size);
        // Compared in whole points, so 1280.4 and 1280 count as the same size. Choosing the
        // present size again therefore neither renders anew nor marks the project edited.
        if (int(size.width()) != int(remembered.width()) || int(size.height()) != int(remembered.height()))
            timerForInitExportSizeForPlay();
        return;
    }
    // Entry 0 is the custom size. The sheet starts from the size in use, and nothing is applied
    // until it reports to exportSizeSheetDidEnd.
    customExportSizeWndController_->initExportInterface(remembered);
    customExportSizeWndController_->beginSheet([this](int code) { exportSizeSheetDidEnd(code); });
}

void MainWndController::exportSizeSheetDidEnd(int returnCode)
{
    // On any code but Apply the size in use is set once more. That puts the pop-up back on the
    // right entry, since the user had moved it to entry 0 to open the sheet.
    const QSizeF size = returnCode == CustomExportSizeWndController::kApplyCode ? customExportSizeWndController_->getExportSize()
                                                                                : g_exportSize.get();
    flushExportSize(size);
    timerForInitExportSizeForPlay();
}

void MainWndController::flushExportSize(const QSizeF &size)
{
    // A chosen size, a custom one and that of an opened project all pass through here, so the
    // global value, the editors and the pop-up agree. The preview is not placed again here;
    // callers do that afterwards, mostly through a short timer. An empty size is not passed to the
    // editors.
    g_exportSize = size;
    if (itemEditors_ && !size.isNull())
        itemEditors_->displaySizeDidChange(size);
    exportSizes_.selectSize(size);
    syncSizePopUp();
}

// --- export ---------------------------------------------------------------------------------

void MainWndController::exportMovie()
{
    // Made at the first export and then kept. exportTo does the same, as either can come first.
    if (!exportController_)
        exportController_ = std::make_unique<ExportController>(this, window_);
    exportController_->exportMovie(btnExport_);
}

void MainWndController::exportTo(int code)
{
    if (!exportController_)
        exportController_ = std::make_unique<ExportController>(this, window_);
    using Command = void (ExportController::*)();
    // The code is the position in this table: 0 runs exportToDVD and 4 runs exportToYouTube. A
    // value outside the table does nothing. New commands belong at the end, so that the existing
    // codes keep their meaning.
    static constexpr Command kCommands[] = {&ExportController::exportToDVD, &ExportController::exportToiTunes,
                                            &ExportController::exportToMovie, &ExportController::exportToFacebook,
                                            &ExportController::exportToYouTube};
    if (code >= 0 && code < int(std::size(kCommands)))
        (exportController_.get()->*kCommands[code])();
}

void MainWndController::pauseForExport()
{
    stopPlay();
    // Stopping playback already ends a recording that runs with it; this covers one that is still
    // going while nothing plays.
    if (isRecordingVoiceOver())
        stopAudioRecord();
    stopEditItem();
}

void MainWndController::clearPlay()
{
    playControl_->clearPlay();
    textPlayControl_->clearPlay();
}

void MainWndController::readAheadForExport()
{
    playControl_->readAheadForExport(0);
}

kv::Picture MainWndController::getVideoImageAtTime(float time)
{
    return playControl_->getVideoImageAtTime(time);
}

ExportAudioTracks MainWndController::audioTracks()
{
    const auto convert = [](AudioTrackSource *track) {
        QList<ExportAudioClip> clips;
        // A missing track gives an empty list, so the result always has its three parts in the
        // same order: music, the photo track's sounds, voice-over.
        if (!track)
            return clips;
        // The values are assigned by position, so their order must match the fields of
        // ExportAudioClip. Several of them have the same type, and a swap would go unnoticed by
        // the compiler.
        for (const AudioTrackClip &clip : track->aryMusicItems())
            clips << ExportAudioClip{clip.audioPath,      clip.trimStart_,   clip.trimEnd_,    clip.itemStartTime_,
                                     clip.itemEndTime_,   clip.fadeInTime_,  clip.fadeOutTime_, clip.volumeValue};
        return clips;
    };
    return {convert(tracks_.music ? tracks_.music->playSource() : nullptr), convert(&photoMusicLineView_),
            convert(tracks_.record ? tracks_.record->playSource() : nullptr)};
}

void MainWndController::timerForInitExportSizeForPlay()
{
    // The work is put off briefly, so the pop-up's handler or the sheet's callback returns before
    // the preview is placed again.
    fireOnce(this, 50, [this] { initExportSizeForPlay(); });
}

void MainWndController::initExportSizeForPlay()
{
    // The preview gets its frame for the new size first. changeTheProject then marks the project
    // edited, since the output size is saved with it, and starts the delayed refresh that renders
    // the picture again.
    flushPlayViewFrame();
    changeTheProject();
}

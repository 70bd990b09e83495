// The controller of the main window and the hub of the application: it makes the players, the
// panels and sheets of the main window, places the tracks' views, and answers the tracks, the
// play-head bar, the timeline player and the project store. It owns what it makes for the life
// of the process.
//
// Timeline: every track converts between seconds and pixels through the photo track; change
// notices are debounced (0.2 s) and so are selections (0.3 s), both on timers that also fire
// inside modal loops. The window is marked edited at once on a change, so a quit inside the
// debounce still saves.
//
// Saving: one synchronous sequence on the main thread (fill the record, stage, the tracks
// write, archive, swap); a failed save is told to the user and the window stays edited. The
// project is saved before it is left (another project opened or made) and when the program
// quits (menu, close button, SIGTERM, the session's end); when that save fails the user
// chooses to try again, leave without saving or stay, and nothing is dropped by itself.
//
// Main thread only, except the import reports (worker thread) and flushPlayImage (frame
// thread during an export).
#pragma once

#include "editor/AudioEditViewController.h"
#include "editor/MusicItemView.h"
#include "editor/EditorTrackDelegate.h"
#include "editor/RecordAudioWndController.h"
#include "editor/TimeLineScaleView.h"
#include "editor/TimelineAxisExtension.h"
#include "editor/TimelineTrackDelegate.h"
#include "editor/VoiceOverSession.h"
#include "editor/ZoomBackView.h"
#include "inspector/QuartzPreviewController.h"
#include "inspector/TemplateButtonBackView.h"
#include "shell/ExportController.h"
#include "shell/ExportHost.h"
#include "shell/ExportSizePopUp.h"
#include "shell/HudCells.h"
#include "shell/MainWndTracks.h"
#include "shell/PreferenceWndController.h"
#include "shell/ProjectStore.h"
#include "shell/PlayShowView.h"
#include "shell/SliderBarView.h"
#include "shell/TimeShowView.h"
#include "shell/UniversalMediaViewController.h"
#include "shell/WindowBackViews.h"
#include "platform/ui/OpenPanelService.h"
#include "timeline/play/PlayControl.h"

#include <QObject>
#include <QParallelAnimationGroup>
#include <QScrollArea>
#include <QSlider>
#include <QAction>
#include <QMenuBar>
#include <QRect>
#include <QPointer>
#include <QSizeF>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CustomExportSizeWndController;
class ImportProgressWndController;
struct EditorTracks;
class RenderController;
class TextPlayControl;

// The item editors as the main window drives them (the item editor host, the motion and crop
// editor, the title placement editor and the audio clip editor). Records open in an editor are
// the editors' business; the window only says which kind of selection to edit.
class MainWndItemEditors
{
public:
    virtual ~MainWndItemEditors() = default;
    // Opens the editors for the current selection of that kind; false when the selection's
    // record is missing (nothing is opened then).
    virtual bool startEditing(int chooseItemType) = 0;
    virtual void endEditing() = 0;
    virtual void displaySizeDidChange(const QSizeF &size) { (void)size; }
};

class MainWndController : public QObject,
                          public PlayControlDelegate,
                          public SliderBarViewControllerDelegate,
                          public UniversalMediaViewControllerDelegate,
                          public TemplateButtonBackViewDelegate,
                          public ExportHost,
                          public EditorTrackDelegate,
                          public TimelineTrackDelegate,
                          public TimeLineScaleViewDelegate,
                          public VoiceOverPlayback,
                          public AudioEditViewControllerDelegate,
                          public PreferenceWndControllerDelegate
{
public:
    // The content's size on a screen of at least 1400 x 800 (the menu bar adds its height);
    // the least it is made on a smaller screen, which it then fills.
    static constexpr int kWindowWidth = 1350;
    static constexpr int kWindowHeight = 770;
    static constexpr int kMinimumWidth = 1000;
    static constexpr int kMinimumHeight = 600;
    // Room left on a small screen for the window manager's title bar.
    static constexpr int kTitleBarAllowance = 40;
    static constexpr int kChangeDelayMs = 200;
    static constexpr int kChooseDelayMs = 300;

    struct Options {
        // Media browser folders and the data folder (empty: the XDG folders, the app's one).
        std::array<QString, 3> mediaRoots;
        QString dataFolder;
        // The template library to publish (null: the one of the resource folder).
        std::shared_ptr<RenderController> renderController;
        // The project store's clock (null: the time of day; tests give their own).
        std::function<QDateTime()> projectClock;
    };

    explicit MainWndController(MainWndTracks tracks = {}, Options options = {});
    // The window over the timeline editor's tracks (the program's window).
    static std::unique_ptr<MainWndController> withEditorTracks(Options options = {});
    // The editor's tracks of such a window (null for other windows).
    EditorTracks *editorTracks() const { return editorTracks_.get(); }
    ~MainWndController() override;

    // The order in which construction and window set-up made their pieces.
    const QStringList &constructionLog() const { return constructionLog_; }

    // --- window ---------------------------------------------------------------------------
    // Builds the window (once) and places everything in it; the data folder's projects are
    // listed and the last one opened.
    void awakeFromNib();
    QWidget *window();
    // The first showing fits the window to the screen it opens on (windowSizeForScreen) and
    // centres it there.
    void showWindow();
    // The window's size on a screen with that much room: 1350 x 770 plus the menu bar when the
    // room is at least 1400 x 800, else as much of it as fits, less the title bar's allowance.
    static QSize windowSizeForScreen(const QSize &available, int menuBarHeight);
    // The application's menu bar, placed above the content (the window grows by its height).
    void setMenuBar(QMenuBar *bar);
    QMenuBar *menuBar() const { return menuBar_; }
    // The content view below the menu bar, which holds every pane.
    QWidget *contentView() const { return content_; }
    // The places of the middle bar's controls at a bar width: the five buttons and the
    // template toolbar from the left, zoom, size pop-up and Export from the right. Below 1146
    // points the zoom slider, then the pop-up, then the buttons give up width.
    struct MidBarFrames {
        std::array<QRect, 5> buttons;
        QRect templates, zoom, sizes, exportButton;
    };
    static MidBarFrames midBarFrames(int width);
    // The window was resized: places the menu bar and the content, then the panes.
    void layoutWindowFrame();
    // Saves on quit (application quit hooks), on SIGTERM and when the session ends.
    void installSaveOnExit();
    // Quitting: stops, saves an edited project; when the save fails the user chooses to try
    // again, leave without saving or stay. True when the program may end.
    bool applicationShouldTerminate();
    // The menu's Quit and SIGTERM: quits when applicationShouldTerminate() allows.
    void quitApp();
    // The window closes without the program ending (the photo-sharing window takes its
    // place): stops, saves; false when the user chose to stay after a failed save.
    bool windowWillClose();
    // A change of the photo proportion in the preferences window re-derives the timeline.
    void reflushPhotoKeepSourceRate(bool keepSourceRate) override;
    // The data folder the window lists (the option, else the application's).
    QString dataFolder() const;
    void flushPlayViewFrame();
    void windowDidResize();
    // Close button: quits when applicationShouldTerminate() allows (true).
    bool windowShouldClose();
    // The last-resort save of a quit that came another way: stops (stopForLeaving), then saves
    // if edited. False when the save failed (the user was told).
    bool stopAndSave();    QWidget *vPlayAreaBackView() const { return vPlayAreaBackView_; }
    // The left pane: the media panel, or the item editors while an item is edited.
    QWidget *vMediaBrowserBackView() const { return vMediaBrowserBackView_; }
    PlayShowView *playShowView() const { return playShowView_; }
    QWidget *vQuartzPreviewBackView() const { return vQuartzPreviewBackView_; }
    QScrollArea *scrollTimeLineView() const { return scrollTimeLineView_; }
    TimeLineScaleView *timeLineView() const { return timeLineView_; }
    UniversalMediaViewController *mediaPanel() const { return vCtrlUniversalMediaViewController_; }
    ProjectStore *projectStore() const;
    SliderBarViewController *sliderBar() const { return sliderBarViewController_.get(); }
    TimeShowView *timeShowView() const { return timeShowView_; }
    ZoomBackView *zoomControl() const { return zoomSlidView_; }

    // --- template pane --------------------------------------------------------------------
    void slideQuartzShow(bool shown) override { quartzShow(0, shown); }
    void motionQuartzShow(bool shown) override { quartzShow(1, shown); }
    void transQuartzShow(bool shown) override { quartzShow(2, shown); }
    void textQuartzShow(bool shown) override { quartzShow(3, shown); }
    void switchQuartzToWithAnimation(bool animated);
    void moveInOrOutQuartz();
    QuartzPreviewController *vCtrlQuartzPreviewController() const { return vCtrlQuartzPreviewController_; }
    TemplateButtonBackView *templateButtonBackView() const { return templateButtonBackView_; }
    bool bIsQuartzVisible() const { return bIsQuartzVisible_; }
    int enumQuartzPreviewType() const { return enumQuartzPreviewType_; }
    bool isQuartzAnimating() const;

    // --- timeline services ----------------------------------------------------------------
    // The photo track's axis, continued past its end (TimelineAxisExtension), so clips that
    // lie past the last slot keep their length.
    static constexpr float kFallbackPixelsPerSecond = TimelineAxisExtension::kFallbackPixelsPerSecond;
    float getScalePixelForTime(float seconds) override;
    float getTimeForScalePixel(float pixels) override;
    float getCurrentPointx() override;
    float allSlideshowLength() override;
    float getVideoLength() override;
    void flushTimeLineBackViewSize() override;
    void chooseItemType(int kind) override;
    int currentChooseItemType() const { return chooseItemType_; }
    void changeTheProject() override;
    void audioDidNotLoad(const QStringList &paths) override;
    void changeSlideZoomValue(float zoom);

    // --- editing --------------------------------------------------------------------------
    // Windows over the editor's tracks make their own item editors (MainWndItemEditorsController)
    // when the window is built; a window may be given others before that.
    void setItemEditors(MainWndItemEditors *editors) { itemEditors_ = editors; }
    MainWndItemEditors *itemEditors() const { return itemEditors_; }
    void editItem();
    void deleteSelection();
    void addText();
    void startEditItem();
    void stopEditItem();
    bool isEditing() override { return isEditing_; }
    void editISelectItem() override { editItem(); }
    void deleteSelectItem() override { deleteSelection(); }
    void setIsEditing_(bool editing);
    // The audio clip editor (windows over the editor's tracks).
    AudioEditViewController *audioEditViewController() const { return audioEditViewController_; }
    void audioEditDidEnd() override { stopEditItem(); }

    // --- import ---------------------------------------------------------------------------
    // The open panels of Import Photos (several photos and clips) and Import Music (one sound).
    static kv::ui::OpenPanelRequest importPanelRequest(bool photos);
    void importPhotoAndVideo();
    void importAudioItem();
    void tellSoundNotAdded(const QString &path);
    // The photo track's worker reports (worker thread).
    void startLoadPhoto(int count) override;
    void finishOneItemAdd() override;
    void endLoadPhoto() override;
    // Names the files an import refused and those it kept only in part, with the reasons.
    void importDidFinish(const QStringList &refused, const QStringList &partial) override;
    ImportProgressWndController *importProgress() const { return importProgressWndController_.get(); }
    void addPhotoLineMusicItem(const QString &path, float audioLength, float startTime, float endTime) override;
    void flushDrawLine(const QList<float> &endTimes) override;
    void flushPhotoAudioPlay();
    const AudioTrackRecords &photoMusicTrack() const { return photoMusicLineView_; }

    // --- voice-over -----------------------------------------------------------------------
    // The record button: opens the recording window, or ends a running recording.
    void voiceoverRecordSet();
    void stopAudioRecord();
    bool isRecordingVoiceOver() const { return voiceOverSession_ && voiceOverSession_->isRecording(); }
    void pausePlayback() override { pausePlay(); }
    void setProjectAudioMuted(bool muted) override { playControl_->setAudioMute(muted); }
    void startPlaybackFromPlayhead() override { playMovie(); }
    void stopPlayback() override { stopPlay(); }

    // --- playback -------------------------------------------------------------------------
    void playMovie();
    void stopPlay();
    void pausePlay();
    void play();
    bool isPlaying() const;
    void playVideoOnPixel(float x) override;
    void flushPlayTime(float time) override;
    kv::Picture flushPlayImage(const kv::Picture &image) override;
    PlayControl &playControl() { return *playControl_; }
    TextPlayControl &textPlayControl() { return *textPlayControl_; }

    // --- projects and output size ---------------------------------------------------------
    void didCreateProject() override;
    void willOpenProjectWith(const QVariantMap *dictionary) override;
    // Stops, saves an edited project (a failure asks as quitting does) and empties the tracks;
    // false keeps the project open.
    bool willCloseProject() override;
    void willDeleteProject() override;
    void didUpdateProjectName(const QString &name) override;
    void createProject();
    // The menu's Save: saves the open project; with none open the user is told so.
    void saveTheProject();
    // False when the save failed (the user was told when there were changes to lose) or no
    // project is open; true when saved or nothing to save.
    bool saveProjectInMain();
    // The media files the tracks' items need and cannot find or read, one line each for the
    // user ("SourceImage3 (photo 2 of the photo track): …").
    QStringList missingMediaFiles() override;
    bool isDocumentEdited() const { return documentEdited_; }
    bool bCanSaveNow() const { return bCanSaveNow_; }
    void chooseExportSize(int index);
    void exportSizeSheetDidEnd(int returnCode);
    void flushExportSize(const QSizeF &size);
    void timerForInitExportSizeForPlay();
    void initExportSizeForPlay();
    const ExportSizePopUp &exportSizePopUp() const { return exportSizes_; }
    CustomExportSizeWndController *customExportSize() const { return customExportSizeWndController_.get(); }
    QString windowTitleShown() const;

    // --- export (the export controller asks) ----------------------------------------------
    void exportMovie();
    // The menu's export commands: 0 DVD, 1 iTunes, 2 Movie, 3 Facebook, 4 YouTube (no popover).
    void exportTo(int code);
    ExportController *exportController() const { return exportController_.get(); }
    QWidget *exportParentWindow() override { return window_; }
    void pauseForExport() override;
    void saveProject() override;
    void clearPlay() override;
    void readAheadForExport() override;
    kv::Picture getVideoImageAtTime(float time) override;
    ExportAudioTracks audioTracks() override;

private:
    // The tracks in the order photo, text, music, voice-over (null where missing), and the
    // three that take their times from the photo track.
    std::array<MainWndTrack *, 4> allTracks() const;
    std::array<MainWndTrack *, 3> trackTracks() const;
    void clearAllTracks();
    void quartzShow(int type, bool shown);
    // An alert about the voice-over recording.
    void tellVoiceOver(const QString &message, const QString &detail);
    // A change notice: pauses, re-derives the tracks and re-renders after the debounce; `edited`
    // also marks the project edited.
    void reportChange(bool edited);
    void changeProjectTimer();
    // What leaving a project or the program does before the save: playback stops, editing
    // ends and a running import finishes (its sheet stays up).
    void stopForLeaving();
    // The save sequence; false with the reason (nothing shown).
    bool writeProject(QString *error);
    // Saves an edited project before it is left; a failure asks try again / leave / stay.
    bool saveBeforeLeaving();
    // Tells the user which media files of the opened project are missing (once the window shows
    // when it is still being made).
    void tellMissingMedia(bool waitForWindow = true);
    void chooseItemTypeTimer(int kind);
    void buildWindow();
    void layoutMidBar(int width);
    void layoutPlayStrip(int width);
    void fitToScreen();
    void placeTracks();
    void syncSizePopUp();
    void setDocumentEdited(bool edited);
    void setPlayButtonPlaying(bool playing);
    void setRecordButtonRecording(bool recording);
    bool previewShown() const;
    float zoomSliderValue() const;
    void setZoomSliderValue(float value);

    std::unique_ptr<EditorTracks> editorTracks_;
    MainWndTracks tracks_;
    Options options_;
    QStringList constructionLog_;
    std::shared_ptr<RenderController> oRenderController_;
    std::unique_ptr<TextPlayControl> textPlayControl_;
    std::unique_ptr<PlayControl> playControl_;
    std::shared_ptr<PhotoTrackSource> emptyPhotoSource_;
    AudioTrackRecords photoMusicLineView_;
    std::unique_ptr<CustomExportSizeWndController> customExportSizeWndController_;
    std::unique_ptr<ImportProgressWndController> importProgressWndController_;
    std::unique_ptr<SliderBarViewController> sliderBarViewController_;
    MainWndItemEditors *itemEditors_ = nullptr;
    std::unique_ptr<MainWndItemEditors> ownedItemEditors_;
    std::unique_ptr<ExportController> exportController_;
    ExportSizePopUp exportSizes_;

    // Widgets (owned by the window).
    QPointer<QWidget> window_;
    QPointer<QWidget> content_;
    QPointer<QMenuBar> menuBar_;
    std::vector<QPointer<HudButton>> midButtons_;
    bool shownOnce_ = false;
    QPointer<WndTitleBackView> itemTitleBack_;
    QPointer<QWidget> vMediaBrowserBackView_;
    QPointer<QWidget> vPlayAreaBackView_;
    QPointer<PlayShowView> playShowView_;
    QPointer<TimeShowView> timeShowView_;
    QPointer<QWidget> vShowTime_;
    QPointer<QWidget> vTimelineBackView_;
    QPointer<QWidget> vTimeLeftSortBackView_;
    QPointer<QScrollArea> scrollTimeLineView_;
    QPointer<TimeLineScaleView> timeLineView_;
    QPointer<QWidget> vQuartzPreviewBackView_;
    QPointer<QuartzPreviewController> vCtrlQuartzPreviewController_;
    QPointer<TemplateButtonBackView> templateButtonBackView_;
    QPointer<HudButton> btnExport_;
    QPointer<UniversalMediaViewController> vCtrlUniversalMediaViewController_;
    QPointer<HudButton> btnPlay_;
    QPointer<HudButton> btnEdit_;
    QPointer<HudPopUpButton> popExportSize_;
    QPointer<ZoomBackView> zoomSlidView_;
    QPointer<HudButton> btnVoiceoverRecord_;
    QPointer<RecordAudioWndController> recordAudioWndController_;
    QPointer<AudioEditViewController> audioEditViewController_;
    std::unique_ptr<VoiceOverSession> voiceOverSession_;
    QPointer<QParallelAnimationGroup> oViewsAnimation_;

    int changeProjectTimerCount_ = 0;
    int chooseTimerCount_ = 0;
    int chooseItemType_ = -1;
    bool isEditing_ = false;
    bool bCanSaveNow_ = true;
    bool documentEdited_ = false;
    bool bIsQuartzVisible_ = false;
    int enumQuartzPreviewType_ = 0;
    bool saveOnExitInstalled_ = false;
};

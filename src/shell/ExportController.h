// Starts and supervises every export of the main window: checks that there is something to
// export, saves the project, offers the destinations in the export popover and the settings in
// the export window, fills the output format, creates the timeline converter and, for a DVD,
// the DVD exporter, runs the progress window modally while polling progress once a second,
// performs the destination's finishing step and cleans up. As the converter's delegate it hands
// over the movie's length, each composed frame (from the main window) and the audio pieces.
//
// The main window owns one controller and answers its narrow ExportHost. An export runs inside
// the modal run of the progress window; at most one runs at a time. Both poll timers are owned
// here and stopped when the export ends, however it ends. An export that ends without its file
// says so in an alert and closes the progress window.
#pragma once

#include "shell/ExportHost.h"
#include "shell/ExportMenuViewController.h"
#include "shell/ExportWndController.h"
#include "shell/ProgressWndController.h"
#include "platform/ui/Popover.h"

#include "export/TimelineConverterDelegate.h"
#include "media/LMFFCommon.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTimer>

#include <memory>

class BurnDVDWorkflow;
class DVDBurn;
class DVDExporter;
class DVDMenu;
class TimelineConverter;
class TimelineOutputMusicItem;


// The finishing steps of the movie destinations. The program uses the default; tests install
// one that records what would have been opened.
class ExportDestinations {
public:
    virtual ~ExportDestinations() = default;
    // Opens the movie with the default video player (xdg-open).
    virtual void openWithPlayer(const QString &path);
    // Shows the movie selected in the file manager.
    virtual void reveal(const QString &path);
    // Opens a web page in the default browser (xdg-open).
    virtual void openUrl(const QString &url);
};

// One export as the export window (or a command line) sets it up.
struct ExportRequest {
    int code = 2;             // 0 DVD, 1 iTunes, 2 Movie, 3 Facebook, 4 YouTube
    QString outputPath;       // the movie, or for a DVD the intermediate movie
    float frameRate = 30;     // movie: frames per second
    float bitRate = 8000;     // movie: kbit/s
    // DVD: the menu template (null: no menu), aspect (0 4:3, 1 16:9), standard (0 NTSC, 1 PAL)
    std::shared_ptr<DVDMenu> menu;
    int aspect = 1;
    int standard = 0;
    int dvdKind = 0;          // 0 a disc, 1 a VIDEO_TS folder, 2 a ".dvdmedia" package, 3 an ISO image
    QString dvdOutput;        // kinds 1 to 3
    QString dvdName;          // the volume name
    std::shared_ptr<DVDBurn> burner; // kind 0
    bool replaceExistingOutputs = false;
};

class ExportController : public QObject,
                         public ExportMenuViewControllerDelegate,
                         public ExportWndControllerDelegate,
                         public TimelineConverterDelegate {
public:
    // The pages opened after a Facebook or YouTube export.
    static inline const QString kFacebookPage = QStringLiteral("https://www.facebook.com/");
    static inline const QString kYouTubePage = QStringLiteral("https://www.youtube.com/upload");

    // `host` (not owned) outlives the controller. `parentWindow` parents the windows.
    explicit ExportController(ExportHost *host, QWidget *parentWindow = nullptr);
    ~ExportController() override;

    ExportMenuViewController *menuController() const { return menuController_; }
    // The export window, made on first use.
    ExportWndController *exportWndController();
    ProgressWndController *progressWndController() const;
    kv::ui::Popover *popover() const;

    // The export button: when there is something to export, pauses, saves and shows the
    // popover at the left edge of `sender`.
    void exportMovie(QWidget *sender);
    // The menu commands: save, pause and open the export window for that destination.
    void exportToDVD();
    void exportToiTunes();
    void exportToMovie();
    void exportToFacebook();
    void exportToYouTube();
    // True when the timeline is longer than 0.1 s (otherwise an alert says so) and, when media
    // files of the timeline are missing, the user chose to export anyway after they were named.
    bool canExportvideo();

    // --- ExportMenuViewControllerDelegate ---------------------------------------------------
    void closeExportMenu() override;
    void ExportBurnDVD() override;
    void ExportiTunes() override;
    void ExportMovie() override;
    void ExportFacebook() override;
    void ExportYouTube() override;

    // --- ExportWndControllerDelegate --------------------------------------------------------
    // Runs the whole export the export window set up; returns after the progress window has
    // closed.
    void startConverting() override;
    // The same for a request made elsewhere (the export driver). True when the export ran to
    // its end with its result in place.
    bool runExport(const ExportRequest &request);
    // The export window's settings as a request (the window's getVideoPath, once per export).
    ExportRequest requestFromWindow();
    // Ends the running export as the progress window's Cancel button does.
    void cancelExport();
    // The whole export's progress as the bar shows it (0 … 1).
    double currentProgress() const;
    // Why the last export failed (empty when it did not, or was cancelled).
    QString errorString() const { return errorString_; }
    bool wasCancelled() const { return cancelled_; }
    float getVideoLength() override;

    // --- TimelineConverterDelegate ----------------------------------------------------------
    double videoDuration() override { return videoLength_; }
    kv::Picture getVideoImageAtTime(double time) override;
    QList<std::shared_ptr<TimelineOutputMusicItem>> getMusicItemArrays() override;

    // The polls (each re-arms itself while its phase runs).
    void updateConverterProgress();
    void burnDVDProcess();

    // The audio pieces of the clips: music, then clip sound, then voice-over; a clip looped over
    // a span longer than its trimmed part becomes one piece per repetition, the last cut to the
    // rest with a fade-out of at least 3 s; sorted by start. Clips with no trimmed length or no
    // span are skipped.
    static QList<std::shared_ptr<TimelineOutputMusicItem>> musicPieces(const ExportAudioTracks &tracks);
    // The movie format: the default record with the size, H.264, the bit rate (kbit/s) times
    // 1000 and the frame rate, each cut to a whole number.
    static LMFFMovieFileOutputFormat movieFormat(const QSizeF &size, float frameRate, float bitRate);

    // --- state for the main window and tests ------------------------------------------------
    std::shared_ptr<TimelineConverter> timelineConverter() const { return timelineConverter_; }
    std::shared_ptr<DVDExporter> dVDExporter() const { return dVDExporter_; }
    // The DVD workflow of the last DVD export (kept after it ended).
    std::shared_ptr<BurnDVDWorkflow> dvdWorkflow() const { return dvdWorkflow_; }
    int frameRate_() const { return frameRate_value_; }
    bool isExporting() const { return exporting_; }
    // A poll timer is armed.
    bool isPolling() const { return convertPoll_.isActive() || burnPoll_.isActive(); }
    // Poll period (1000 ms; tests shorten it).
    void setPollInterval(int milliseconds);
    // Not owned; null restores the default.
    void setDestinations(ExportDestinations *destinations) { destinations_ = destinations; }
    // Replaced tools of the DVD workflow, passed on to each DVD exporter (tests).
    void setDVDToolPath(const QString &tool, const QString &path);

private:
    void runMenuCommand(void (ExportController::*destination)());
    void runExportWindow(int code, const char *name);
    bool fillFormat(const ExportRequest &request, LMFFMovieFileOutputFormat *format);
    void finishConversion(const QString &path);
    bool resultInPlace() const;
    void endWithError(const QString &message, const QString &informative);
    ExportDestinations &destinations();

    ExportHost *host_;
    QPointer<QWidget> parentWindow_;
    QPointer<ExportMenuViewController> menuController_;
    QPointer<kv::ui::Popover> popover_;
    QPointer<ExportWndController> exportWndController_;
    QPointer<ProgressWndController> progressWndController_;

    std::shared_ptr<TimelineConverter> timelineConverter_;
    std::shared_ptr<DVDExporter> dVDExporter_;
    std::shared_ptr<BurnDVDWorkflow> dvdWorkflow_;
    ExportRequest request_;
    QString errorString_;
    bool cancelled_ = false;
    bool endedByExport_ = false;
    double shownProgress_ = 0;
    QList<std::shared_ptr<TimelineOutputMusicItem>> pieces_;
    float videoLength_ = 0;
    int frameRate_value_ = 0;
    bool exporting_ = false;
    QTimer convertPoll_;
    QTimer burnPoll_;
    ExportDestinations *destinations_ = nullptr;
    QMap<QString, QString> dvdToolPaths_;
};

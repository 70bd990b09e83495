/*
 * Carries an export from the menu to its result, mostly inside nested modal loops. runExport
 * snapshots the timeline's length and sound, starts the converter and blocks in the progress
 * window, while single-shot timers call updateConverterProgress and, for a DVD, burnDVDProcess.
 * Paths on which the export ends itself set endedByExport_ before they close that window, which is
 * how runExport tells an ending from a cancel. The global g_exportSize may be changed for a DVD
 * and is put back afterwards.
 */
#include "shell/ExportController.h"

#include "shell/ProgressWndController.h"

#include "dvdmake/DVDBurn.h"
#include "dvdmake/DVDImageMake.h"
#include "dvdmake/DVDMenu.h"
#include "export/BurnDVDWorkflow.h"
#include "export/DVDExporter.h"
#include "export/TimelineConverter.h"
#include "export/TimelineOutputMusicItem.h"
#include "platform/ui/AlertService.h"
#include "platform/ui/Display.h"
#include "platform/ui/FileRevealService.h"
#include "platform/ui/Display.h"
#include "platform/ui/Popover.h"
#include "timeline/model/ProjectGlobals.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPollMilliseconds = 1000;
// The shortest timeline worth exporting, in seconds.
constexpr float kShortestTimeline = 0.1f;
// The fade-out the last repetition of a clip gets at least, in seconds.
constexpr double kLastPieceFadeOut = 3.0;

// Does not wait for the opened program. Without a display the argument is only logged, so a
// headless export starts nothing.
void openDetached(const QString &argument)
{
    if (!kv::ui::hasDisplay()) {
        qInfo().noquote() << "Open:" << argument;
        return;
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // The search result is tested first, so an empty program name is never started. A failure
    // inside xdg-open after its start goes unnoticed here.
    if (xdgOpen.isEmpty() || !QProcess::startDetached(xdgOpen, {argument}))
        qWarning().noquote() << "Open: nothing could open" << argument;
}

} // namespace

void ExportDestinations::openWithPlayer(const QString &path)
{
    openDetached(path);
}

void ExportDestinations::reveal(const QString &path)
{
    kv::FileRevealService::current()->selectFile(path);
}

void ExportDestinations::openUrl(const QString &url)
{
    openDetached(url);
}

ExportController::ExportController(ExportHost *host, QWidget *parentWindow) : host_(host), parentWindow_(parentWindow)
{
    menuController_ = new ExportMenuViewController;
    menuController_->setDelegate(this);
    popover_ = new kv::ui::Popover(parentWindow);
    popover_->setContentWidget(menuController_);
    popover_->setAccessibleName(QStringLiteral("Export"));
    progressWndController_ = new ProgressWndController(parentWindow);

    // Single-shot timers make each tick re-arm itself: a phase ends by not calling start(), and no
    // further tick comes due while a slow one is still running.
    for (QTimer *poll : {&convertPoll_, &burnPoll_}) {
        poll->setSingleShot(true);
        poll->setInterval(kPollMilliseconds);
    }
    connect(&convertPoll_, &QTimer::timeout, this, [this] { updateConverterProgress(); });
    connect(&burnPoll_, &QTimer::timeout, this, [this] { burnDVDProcess(); });
}

ExportController::~ExportController()
{
    convertPoll_.stop();
    burnPoll_.stop();
    if (timelineConverter_) {
        // Detached before the cancel, because a holder of timelineConverter() can keep the
        // converter alive longer than this object.
        timelineConverter_->setDelegate(nullptr);
        timelineConverter_->cancel();
    }
    if (dVDExporter_)
        dVDExporter_->cancel();
    // Windows the main window keeps no longer call here.
    if (exportWndController_)
        exportWndController_->setDelegate(nullptr);
    if (menuController_)
        menuController_->setDelegate(nullptr);
    // The windows without a parent are this controller's.
    for (QWidget *window : {static_cast<QWidget *>(popover_.data()), static_cast<QWidget *>(exportWndController_.data()),
                            static_cast<QWidget *>(progressWndController_.data())}) {
        // A QPointer reads null once its window was deleted elsewhere, and a window with a parent
        // is left to Qt, so neither is deleted twice.
        if (window && !window->parentWidget())
            delete window;
    }
}

ProgressWndController *ExportController::progressWndController() const
{
    return progressWndController_;
}

kv::ui::Popover *ExportController::popover() const
{
    return popover_;
}

ExportWndController *ExportController::exportWndController()
{
    // Also true again after the window was deleted, since the QPointer then reads null; the new
    // window needs its delegate set anew.
    if (!exportWndController_) {
        exportWndController_ = new ExportWndController(parentWindow_);
        exportWndController_->setDelegate(this);
    }
    return exportWndController_;
}

void ExportController::setPollInterval(int milliseconds)
{
    convertPoll_.setInterval(milliseconds);
    burnPoll_.setInterval(milliseconds);
}

void ExportController::setDVDToolPath(const QString &tool, const QString &path)
{
    // A second path for the same tool replaces the first. fillFormat reads the map when it makes a
    // DVD exporter, so a change during an export counts from the next DVD on.
    dvdToolPaths_.insert(tool, path);
}

ExportDestinations &ExportController::destinations()
{
    static ExportDestinations defaults;
    // An installed object is only pointed to, so it must live until it is replaced or reset to
    // null.
    return destinations_ ? *destinations_ : defaults;
}

// --- commands -------------------------------------------------------------------------------

bool ExportController::canExportvideo()
{
    if (getVideoLength() <= kShortestTimeline) {
        kv::AlertRequest alert;
        alert.messageText = QStringLiteral("The export video is null, please load your photo or video.");
        kv::AlertService::current()->runModal(alert, host_->exportParentWindow());
        return false;
    }
    const QStringList missing = host_->missingMediaFiles();
    if (missing.isEmpty())
        return true;
    // Never a silent black picture: the user decides with the files named.
    kv::AlertRequest ask;
    ask.messageText = missing.size() == 1 ? QStringLiteral("A media file of the timeline cannot be found or read.")
                                          : QStringLiteral("%1 media files of the timeline cannot be found or read.").arg(missing.size());
    ask.informativeText = missing.join(QLatin1Char('\n')) +
                          QStringLiteral("\n\nIn the movie their items would be black (clips and music silent).");
    ask.defaultButton = QStringLiteral("Cancel");
    ask.alternateButton = QStringLiteral("Export Anyway");
    // Only the alternate button lets the export go on; any other answer counts as a refusal.
    return kv::AlertService::current()->runModal(ask, host_->exportParentWindow()) == kv::AlertAlternateReturn;
}

// With a null sender the project is still paused for and saved, but no popover appears, as there
// is nothing to place it against.
void ExportController::exportMovie(QWidget *sender)
{
    if (!canExportvideo())
        return;
    host_->pauseForExport();
    host_->saveProject();
    if (sender)
        popover_->showRelativeTo(sender->rect(), sender, kv::ui::PopoverEdge::Left);
}

// Shared path of the five menu commands. The check is made here as well because they can be called
// without exportMovie. For example, exportToDVD passes ExportBurnDVD, which ends in
// runExportWindow(0).
void ExportController::runMenuCommand(void (ExportController::*destination)())
{
    if (!canExportvideo())
        return;
    host_->saveProject();
    host_->pauseForExport();
    (this->*destination)();
}

void ExportController::exportToDVD()
{
    runMenuCommand(&ExportController::ExportBurnDVD);
}
void ExportController::exportToiTunes()
{
    runMenuCommand(&ExportController::ExportiTunes);
}
void ExportController::exportToMovie()
{
    runMenuCommand(&ExportController::ExportMovie);
}
void ExportController::exportToFacebook()
{
    runMenuCommand(&ExportController::ExportFacebook);
}
void ExportController::exportToYouTube()
{
    runMenuCommand(&ExportController::ExportYouTube);
}

void ExportController::closeExportMenu()
{
    if (popover_)
        popover_->hide();
}

// Blocks until the export window closes. The code follows the numbering of ExportRequest::code and
// must be set before exec(), which does not return while the user makes the settings.
void ExportController::runExportWindow(int code, const char *name)
{
    qInfo("%s", name);
    exportWndController()->shareVideoFormat(code);
    kv::ui::centreOverParent(exportWndController());
    exportWndController()->exec();
}

void ExportController::ExportBurnDVD()
{
    runExportWindow(0, "ExportBurnDVD");
}
void ExportController::ExportiTunes()
{
    runExportWindow(1, "ExportiTunes");
}
void ExportController::ExportMovie()
{
    runExportWindow(2, "ExportMovie");
}
void ExportController::ExportFacebook()
{
    runExportWindow(3, "ExportFacebook");
}
void ExportController::ExportYouTube()
{
    runExportWindow(4, "ExportYouTube");
}

float ExportController::getVideoLength()
{
    return host_->getVideoLength();
}

// --- the export -----------------------------------------------------------------------------

LMFFMovieFileOutputFormat ExportController::movieFormat(const QSizeF &size, float frameRate, float bitRate)
{
    // Starting from the library's default record keeps sensible values in the fields that are not
    // set below.
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = int32_t(size.width());
    format.height = int32_t(size.height());
    format.video_codec = lm_get_codec_id_by_name(QStringLiteral("h264"));
    // Worked in single precision, as the window's value is: 2500.7 gives 2500700.
    format.video_bitrate = int32_t(bitRate * 1000.0f);
    // The cast drops the fraction: 29.97 becomes 29. A rate below 1 becomes 0, which fillFormat
    // rejects.
    format.framerate = int32_t(frameRate);
    format.frameTime = 1;
    return format;
}

// Fills the format by one of two routes. A movie takes its size from g_exportSize and fails if any
// value is zero or negative; a DVD gets its format from a new exporter and changes g_exportSize
// itself, so the caller must have saved the old size.
bool ExportController::fillFormat(const ExportRequest &request, LMFFMovieFileOutputFormat *format)
{
    if (request.code != 0) {
        *format = movieFormat(g_exportSize.get(), request.frameRate, request.bitRate);
        frameRate_value_ = format->framerate;
        return format->width > 0 && format->height > 0 && format->framerate > 0 && format->video_bitrate > 0;
    }
    dVDExporter_ = std::make_shared<DVDExporter>();
    for (auto it = dvdToolPaths_.cbegin(); it != dvdToolPaths_.cend(); ++it)
        dVDExporter_->setToolPath(it.key(), it.value());
    dVDExporter_->setReplaceExistingOutputs(request.replaceExistingOutputs);
    dVDExporter_->setExportProgressWnd(progressWndController_);
    // The aspect and standard are handed over here, before the format and display size are read
    // back from the exporter.
    dVDExporter_->buildDVDMenu(request.menu, request.aspect, request.standard);
    *format = dVDExporter_->dvdVideoFormat();
    // The timeline is rendered in square pixels at the DVD's display size.
    g_exportSize = QSizeF(dVDExporter_->dvdDisplaySize());
    return true;
}

// Leaves replaceExistingOutputs at its default of false; a caller that wants existing results
// replaced has to build its own request.
ExportRequest ExportController::requestFromWindow()
{
    ExportWndController &window = *exportWndController();
    ExportRequest request;
    request.code = window.shareType_();
    request.outputPath = window.getVideoPath();
    window.setExportVideoPath(request.outputPath);
    request.frameRate = window.frameRate_();
    request.bitRate = window.bitRate_();
    // A template that is still selected is dropped when the menu is switched off, because null
    // stands for no menu.
    request.menu = window.exportDVDHaveMenu_() ? window.chooseDVDMenu_() : nullptr;
    request.aspect = window.dvdZoomType_();
    request.standard = window.tvStandardType_();
    request.dvdKind = window.saveDVDType_();
    if (request.dvdKind != 0) {
        request.dvdOutput = window.saveDVDPath_();
        // Only the last suffix is removed: "Trip.part1.iso" gives the name "Trip.part1". A disc
        // has no output path, so its name comes from the window instead.
        request.dvdName = QFileInfo(request.dvdOutput).completeBaseName();
    } else {
        request.dvdName = DVDImageMake::volumeIdForName(window.dvdName_());
        request.burner = window.dVDBurn_();
    }
    return request;
}

void ExportController::startConverting()
{
    // Tested before the window is read, so a second call during an export does not ask it for a
    // path again. runExport repeats the test for its other callers.
    if (!exporting_)
        runExport(requestFromWindow());
}

// Runs on the main thread and returns after the progress window has closed. The modal loop can
// deliver further calls meanwhile; exporting_ turns them away with false and leaves the running
// export untouched.
bool ExportController::runExport(const ExportRequest &request)
{
    if (exporting_)
        return false;
    exporting_ = true;
    request_ = request;
    errorString_.clear();
    cancelled_ = false;
    endedByExport_ = false;
    shownProgress_ = 0;
    // Without this, a DVD export cancelled before its burning phase would be judged by the
    // workflow of the previous one.
    dvdWorkflow_.reset();
    // Saved before fillFormat, which overwrites the global size for a DVD.
    const QSizeF projectSize = g_exportSize.get();
    g_isConverting = true;
    // Must come before audioTracks() is read below, so that the snapshot holds the rebuilt sound
    // of the video clips.
    host_->flushPhotoAudioPlay();
    host_->clearPlay();
    videoLength_ = host_->getVideoLength();
    // The clips are read here on the main thread; the audio thread gets this snapshot.
    pieces_ = musicPieces(host_->audioTracks());

    LMFFMovieFileOutputFormat format;
    bool started = fillFormat(request, &format);
    if (started)
        host_->readAheadForExport();
    timelineConverter_ = std::make_shared<TimelineConverter>();
    timelineConverter_->setFormat(format);
    // The delegate, the length and the pieces are all in place before exportToFile, since the
    // converter may ask for them as soon as it runs.
    timelineConverter_->setDelegate(this);
    QString why = started ? QString() : QStringLiteral("The output format is not valid.");
    // An invalid format never reaches the converter. If the converter refuses to start, the
    // assignment turns started false and its own reason is reported.
    if (started && !(started = timelineConverter_->exportToFile(request.outputPath)))
        why = timelineConverter_->errorString();

    if (started) {
        progressWndController_->startExport();
        // The first poll is made by hand: it shows progress at once and arms the timer. If the
        // conversion is already over, the whole ending runs inside this call.
        updateConverterProgress();
        // An export that ended while the window was being set up has closed it already: opening
        // it again would leave a finished window waiting for the user.
        if (!progressWndController_->isEnded()) {
            kv::ui::centreOverParent(progressWndController_);
            // This loop delivers the poll timers' ticks; it returns when the export or the user
            // closes the window.
            progressWndController_->exec();
        }
        // The window closed without the export ending it: the user cancelled.
        if (!endedByExport_)
            cancelled_ = true;
    } else {
        errorString_ = why;
        kv::AlertRequest alert;
        alert.messageText = QStringLiteral("Export Failed");
        alert.informativeText = why;
        kv::AlertService::current()->runModal(alert, host_->exportParentWindow());
    }

    // However the export ended: no poll stays armed, the workers stop.
    convertPoll_.stop();
    burnPoll_.stop();
    timelineConverter_->cancel();
    if (dVDExporter_)
        dVDExporter_->cancel();
    g_isConverting = false;
    // Put back after both cancels, because the frames of the export are rendered at this size. The
    // clearPlay() that follows makes the player set up its renderers again for the project's own
    // size.
    g_exportSize = projectSize;
    host_->clearPlay();
    const bool done = started && errorString_.isEmpty() && !cancelled_ && resultInPlace();
    // Cleared last, so a call arriving during the clean-up is still turned away.
    exporting_ = false;
    return done;
}

// Judges the result itself rather than the progress. For a DVD the intermediate movie does not
// count, and a missing workflow means that burning was never reached.
bool ExportController::resultInPlace() const
{
    if (request_.code != 0)
        return QFileInfo(request_.outputPath).isFile() && !timelineConverter_->isFailed();
    if (!dvdWorkflow_ || dvdWorkflow_->isFailed() || dvdWorkflow_->isCanceled())
        return false;
    // A burnt disc leaves no file to look for, so the workflow is asked. An image is the output
    // path itself; the folder kinds are recognised by their index file, as in
    // "/tmp/Trip/VIDEO_TS/VIDEO_TS.IFO" for the output "/tmp/Trip".
    switch (request_.dvdKind) {
    case 0:
        return dvdWorkflow_->burnSuccess();
    case 3:
        return QFileInfo(request_.dvdOutput).isFile();
    default:
        return QFileInfo(request_.dvdOutput + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")).isFile();
    }
}

void ExportController::cancelExport()
{
    // Closes the window with endedByExport_ still false, from which runExport concludes that the
    // export was cancelled.
    if (exporting_)
        progressWndController_->cancelExport();
}

double ExportController::currentProgress() const
{
    return shownProgress_;
}

// One step of the conversion phase: while it runs, show progress and re-arm; after a cancel, stop
// silently; otherwise end with an error or go on to finishConversion.
void ExportController::updateConverterProgress()
{
    if (!timelineConverter_ || !exporting_)
        return;
    const int code = request_.code;
    if (!timelineConverter_->isConvertFinished()) {
        const double progress = timelineConverter_->progress();
        // Conversion fills only the first half of the bar for a DVD: 0.6 is shown as 0.3. The
        // burning phase continues from 0.5.
        shownProgress_ = code == 0 ? progress / 2 : progress;
        progressWndController_->showConverteredProgress(float(shownProgress_));
        convertPoll_.start();
        return;
    }
    if (timelineConverter_->isCanceled())
        return;
    const QString path = request_.outputPath;
    // A finished converter is not enough: the file must exist too. The converter may then have no
    // reason to give, hence the fallback text below.
    if (!QFileInfo(path).isFile() || timelineConverter_->isFailed()) {
        // A failed conversion ends the export with its reason rather than a window that waits.
        const QString why = timelineConverter_->errorString();
        endWithError(code == 0 ? QStringLiteral("Convert failed") : QStringLiteral("Export Failed"),
                     why.isEmpty() ? QStringLiteral("The movie was not made.") : why);
        return;
    }
    finishConversion(path);
}

// For a DVD this only begins the second phase and returns with the window open. The movie
// destinations open or reveal the file and share the ending after the switch.
void ExportController::finishConversion(const QString &path)
{
    switch (request_.code) {
    case 0:
        shownProgress_ = 0.5;
        if (request_.dvdKind != 0)
            dVDExporter_->startBurnDVDVideo(path, request_.dvdOutput, request_.dvdName);
        else
            dVDExporter_->startBurnDVDVideo(path, request_.burner, request_.dvdName);
        // Fetched once burning has been started and kept, so that resultInPlace can question it
        // later.
        dvdWorkflow_ = dVDExporter_->workflow();
        // Called directly to show the first burning progress and arm burnPoll_, or to end at once
        // if the exporter is already finished.
        burnDVDProcess();
        return;
    case 1:
        destinations().openWithPlayer(path);
        break;
    case 2:
        destinations().reveal(path);
        break;
    case 3:
        destinations().reveal(path);
        destinations().openUrl(kFacebookPage);
        break;
    case 4:
        destinations().reveal(path);
        destinations().openUrl(kYouTubePage);
        break;
    default:
        return;
    }
    shownProgress_ = 1.0;
    // Set before the window closes: cancelExport() is also how a cancel closes it, and only this
    // flag separates the two.
    endedByExport_ = true;
    progressWndController_->cancelExport();
}

// One step of the burning phase, re-armed until the exporter reports its end. On an error the
// bar's value stays where it was, and the stored text makes runExport return false.
void ExportController::burnDVDProcess()
{
    if (!dVDExporter_ || dVDExporter_->isFinished()) {
        qInfo("finish");
        if (dVDExporter_ && !dVDExporter_->errorString().isEmpty())
            errorString_ = dVDExporter_->errorString();
        else
            shownProgress_ = 1.0;
        endedByExport_ = true;
        progressWndController_->cancelExport();
        return;
    }
    // Maps the exporter's 0 to 1 onto the second half: 0.4 is shown as 0.7.
    shownProgress_ = 0.5 + 0.5 * dVDExporter_->progress();
    progressWndController_->showConverteredProgress(float(shownProgress_));
    burnPoll_.start();
}

void ExportController::endWithError(const QString &message, const QString &informative)
{
    errorString_ = informative;
    kv::AlertRequest alert;
    alert.messageText = message;
    alert.informativeText = informative;
    // Set before the alert, whose modal loop could let the progress window close early; the
    // failure would then be taken for a cancel.
    endedByExport_ = true;
    kv::AlertService::current()->runModal(alert, progressWndController_);
    progressWndController_->cancelExport();
}

// --- converter answers ----------------------------------------------------------------------

kv::Picture ExportController::getVideoImageAtTime(double time)
{
    return host_->getVideoImageAtTime(float(time));
}

QList<std::shared_ptr<TimelineOutputMusicItem>> ExportController::getMusicItemArrays()
{
    // Hands out the snapshot taken at the start, so clips edited later do not change a running
    // export. The piece objects themselves are shared with the receiver.
    return pieces_;
}

QList<std::shared_ptr<TimelineOutputMusicItem>> ExportController::musicPieces(const ExportAudioTracks &tracks)
{
    QList<std::shared_ptr<TimelineOutputMusicItem>> result;
    for (const QList<ExportAudioClip> *track : {&tracks.music, &tracks.clipSound, &tracks.voiceOver}) {
        for (const ExportAudioClip &clip : *track) {
            // Widened before subtracting, so the lengths and the repeated sums below are worked in
            // double precision.
            const double duration = double(clip.trimEnd_) - double(clip.trimStart_);
            double rest = double(clip.itemEndTime_) - double(clip.itemStartTime_);
            // A clip with no trimmed length would repeat forever; one with no span is not heard.
            if (!(duration > 0) || !(rest > 0) || !std::isfinite(duration) || !std::isfinite(rest))
                continue;
            auto piece = std::make_shared<TimelineOutputMusicItem>();
            piece->setPath(clip.audioPath);
            piece->setMediaStart(clip.trimStart_);
            piece->setMediaDuration(duration);
            piece->setStart(clip.itemStartTime_);
            piece->setFadeIn(clip.fadeInTime_);
            piece->setFadeOut(clip.fadeOutTime_);
            piece->setVolume(clip.volumeValue);
            // A clip trimmed from 2 to 12 s on a span from 5 to 30 s has 10 s of sound for 25 s:
            // pieces start at 5, 15 and 25 s, the last 5 s long. The strict comparison keeps an
            // exact fit, such as 20 s, at two pieces without an empty third.
            while (rest > piece->mediaDuration()) {
                result.append(piece);
                auto next = std::make_shared<TimelineOutputMusicItem>();
                next->setPath(piece->path());
                // Each repetition starts again at the trimmed start in the file; only its place on
                // the timeline moves on.
                next->setMediaStart(piece->mediaStart());
                next->setMediaDuration(piece->mediaDuration());
                next->setStart(piece->start() + piece->mediaDuration());
                next->setFadeIn(piece->fadeIn());
                next->setFadeOut(piece->fadeOut());
                next->setVolume(piece->volume());
                rest -= piece->mediaDuration();
                piece = next;
            }
            piece->setMediaDuration(rest);
            // Applies to a clip that is not repeated as well: a fade-out of 1 s becomes 3 s, while
            // one of 5 s stays.
            piece->setFadeOut(std::max(piece->fadeOut(), kLastPieceFadeOut));
            result.append(piece);
        }
    }
    // Stable, so pieces with the same start keep the order in which the tracks were read: music,
    // clip sound, voice-over.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto &a, const auto &b) { return a->start() < b->start(); });
    return result;
}

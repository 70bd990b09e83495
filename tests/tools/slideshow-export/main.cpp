// slideshow-export: exports a slideshow made from the command line through the main window's
// export controller: to a movie file by the timeline converter, or to a video DVD: the timeline converted
// into the DVD format ("tempVideo.dvd", the first half of the progress), then made into a DVD
// folder, a ".dvdmedia" package, an ISO image or a burned disc by the DVD exporter (the second
// half). Progress goes to stderr; the exit status is 0 only when the movie or DVD is complete,
// 2 for a bad command line or unreadable input, 1 when the export failed. Ctrl-C cancels the
// export (nothing is left at the destination).
#include "DVDChoices.h"
#include "ExportOptions.h"
#include "EditorTimeline.h"

#include "shell/ExportController.h"

#include "dvdmake/DVDBurn.h"
#include "dvdmake/DVDLibrary.h"
#include "dvdmake/DVDLibraryResource.h"
#include "dvdmake/DVDMenu.h"
#include "export/BurnDVDWorkflow.h"
#include "export/DVDExporter.h"
#include "export/TimelineConverter.h"
#include "platform/disc/DiscDevice.h"
#include "media/LMFFMovie.h"
#include "timeline/model/ProjectGlobals.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// How often the export is asked for its progress and its end.
constexpr int kPollMilliseconds = 50;

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Engine log lines are kept back (printed before the reason when the export fails, or at
// once with SLIDESHOW_EXPORT_VERBOSE=1), so stderr holds progress and one-line reasons.
QStringList heldMessages;
bool verbose = false;

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    if (verbose)
        std::fprintf(stderr, "%s\n", qPrintable(message));
    else if (type != QtDebugMsg && type != QtInfoMsg && heldMessages.size() < 200)
        heldMessages.append(message);
}

void printHeldMessages()
{
    for (const QString &message : std::as_const(heldMessages))
        std::fprintf(stderr, "  %s\n", qPrintable(message));
}

void printWarnings(const QStringList &warnings)
{
    for (const QString &warning : warnings)
        std::fprintf(stderr, "slideshow-export: warning: %s\n", qPrintable(warning));
}

int badInput(const QString &reason)
{
    std::fprintf(stderr, "slideshow-export: %s\n", qPrintable(reason));
    return 2;
}

int failed(const QString &reason)
{
    printHeldMessages();
    std::fprintf(stderr, "slideshow-export: %s\n", qPrintable(reason));
    return 1;
}

// Ctrl-C and SIGTERM call `cancel` on the main thread.
void onInterrupt(QApplication &app, const std::function<void()> &cancel)
{
    if (::pipe(signalPipe) != 0)
        return;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, [cancel] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        std::fprintf(stderr, "slideshow-export: cancelling\n");
        cancel();
    });
}

// Shows nothing after a movie export: a command-line export only says where its result is.
class SilentDestinations : public ExportDestinations {
public:
    void openWithPlayer(const QString &) override {}
    void reveal(const QString &) override {}
    void openUrl(const QString &) override {}
};

// Prints the export's progress (when it moved by a hundredth) while the controller runs it.
class ProgressPrinter {
public:
    explicit ProgressPrinter(const ExportController &controller) : controller_(controller)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { show(controller_.currentProgress(), false); });
        timer_.start(kPollMilliseconds);
    }
    void show(double progress, bool always)
    {
        if (progress >= shown_ + 0.01 || (always && progress != shown_)) {
            std::fprintf(stderr, "progress %.2f\n", progress);
            shown_ = progress;
        }
    }

private:
    const ExportController &controller_;
    QTimer timer_;
    double shown_ = -1;
};

// Runs the export through the export controller, as the main window does. Ctrl-C cancels it.
bool runThroughController(QApplication &app, ExportController &controller, const ExportRequest &request)
{
    controller.setPollInterval(kPollMilliseconds);
    onInterrupt(app, [&controller] { controller.cancelExport(); });
    ProgressPrinter printer(controller);
    const bool done = controller.runExport(request);
    if (done)
        printer.show(1.0, true);
    return done;
}

// The timeline to export, in the editor's tracks: a saved project's, or one made from the
// command line.
struct Timeline {
    std::unique_ptr<EditorTimeline> tracks;
    ExportHost *host = nullptr;
    int slots = 0;
    double duration = 0;
    int soundPieces = 0;
};

// Builds it at options.size (a project's own size when none was asked for a movie).
bool makeTimeline(ExportOptions &options, Timeline *timeline, QString *error)
{
    timeline->tracks = std::make_unique<EditorTimeline>();
    EditorTimeline &tracks = *timeline->tracks;
    if (!options.project.isEmpty()) {
        const QSize render = options.isDVD() || options.sizeGiven ? options.size : QSize();
        if (!tracks.open(options.project, render, error))
            return false;
        if (render.isEmpty())
            options.size = tracks.resolution();
    } else {
        if (!tracks.build(options, error))
            return false;
        printWarnings(tracks.warnings());
    }
    timeline->host = &tracks;
    timeline->slots = tracks.slotCount();
    timeline->duration = tracks.duration();
    timeline->host->flushPhotoAudioPlay();
    timeline->soundPieces = int(ExportController::musicPieces(timeline->host->audioTracks()).size());
    return true;
}

// The second kind of export: a video DVD.
int exportDVD(QApplication &app, ExportOptions options, const QString &cache)
{
    using Output = ExportOptions::DVDOutput;
    const bool disc = options.dvdOutput == Output::Disc;
    std::shared_ptr<DVDBurn> burner;
    if (disc) {
        const auto device = kv::DiscDevice::deviceForAddress(options.burnDevice);
        if (!device || !device->isValid())
            return badInput(QStringLiteral("the burn device \"%1\" cannot be used").arg(options.burnDevice));
        if (!device->writesDVD())
            return badInput(QStringLiteral("the drive \"%1\" does not write DVDs").arg(options.burnDevice));
        burner = std::make_shared<DVDBurn>();
        burner->setDevice(device);
    }

    // The project: menu template, aspect and TV standard.
    const int64_t aspect = options.dvdAspect;
    const int standard = options.dvdStandard == ExportOptions::DVDStandard::PAL ? 1 : 0;
    std::shared_ptr<DVDMenu> menu;
    if (options.dvdMenu) {
        const auto library = DVDLibraryResource::share();
        if (!library)
            return badInput(QStringLiteral("the menu templates cannot be loaded"));
        QString error;
        const auto found = findMenuTemplate(*library, options.dvdMenuName, aspect, &error);
        if (!found)
            return badInput(error);
        menu = found->copy();
        if (options.dvdMenuDuration > 0)
            menu->setDuration(options.dvdMenuDuration);
    }
    ConsoleAlertService alerts(options.force);
    SilentRevealService reveal;
    {
        // Rendered in square pixels at the display aspect; the converter scales to the DVD frame.
        DVDExporter sizing;
        sizing.buildDVDMenu(nullptr, aspect, standard);
        options.size = sizing.dvdDisplaySize();
    }

    Timeline timeline;
    QString error;
    if (!makeTimeline(options, &timeline, &error))
        return badInput(error);

    // Before any rendering: a DVD that cannot be written there would waste the whole render.
    if (!disc) {
        if (const QString problem = DVDExporter::checkOutput(options.out); !problem.isEmpty())
            return failed(problem);
    }

    ExportRequest request;
    request.code = 0;
    request.outputPath = cache + QStringLiteral("/tempVideo.dvd");
    request.menu = menu;
    request.aspect = int(aspect);
    request.standard = standard;
    request.dvdKind = options.dvdOutput == Output::Disc      ? 0
                      : options.dvdOutput == Output::Image   ? 3
                      : options.dvdOutput == Output::Package ? 2
                                                             : 1;
    request.dvdOutput = disc ? QString() : options.out;
    request.dvdName = options.dvdName;
    request.burner = burner;
    request.replaceExistingOutputs = options.force;

    ExportController controller(timeline.host);
    SilentDestinations silent;
    controller.setDestinations(&silent);
    {
        DVDExporter probe;
        probe.buildDVDMenu(menu, aspect, standard);
        const LMFFMovieFileOutputFormat format = probe.dvdVideoFormat();
        std::fprintf(stderr,
                     "slideshow-export: %d slots, %.3f s at %dx%d, %d/%d fps, %d sound pieces; DVD \"%s\" (%s %s, %s)\n",
                     timeline.slots, timeline.duration, format.width, format.height, format.framerate,
                     format.frameTime, timeline.soundPieces, qPrintable(options.dvdName),
                     standard == 1 ? "PAL" : "NTSC", aspect == 1 ? "16:9" : "4:3",
                     menu ? qPrintable(QStringLiteral("menu %1/%2").arg(menu->category(), menu->name())) : "no menu");
    }
    const bool done = runThroughController(app, controller, request);
    if (controller.wasCancelled()) {
        std::fprintf(stderr, "slideshow-export: cancelled\n");
        return 1;
    }
    if (!done) {
        if (!controller.errorString().isEmpty() && !controller.dvdWorkflow())
            return failed(controller.errorString());
        const QString said = alerts.seen().join(QStringLiteral("; "));
        QString reason = disc ? QStringLiteral("the DVD was not burned") : QStringLiteral("the DVD was not made");
        if (!said.isEmpty())
            reason += QStringLiteral(" (%1)").arg(said);
        else if (!controller.errorString().isEmpty())
            reason += QStringLiteral(" (%1)").arg(controller.errorString());
        if (disc && said.contains(QLatin1String("holds data")) && !options.force)
            reason += QStringLiteral("; --force erases a disc that holds data");
        return failed(reason);
    }
    if (disc)
        std::fprintf(stderr, "slideshow-export: burned \"%s\" to %s\n", qPrintable(options.dvdName),
                     qPrintable(options.burnDevice));
    else
        std::fprintf(stderr, "slideshow-export: wrote %s\n", qPrintable(options.out));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    verbose = qEnvironmentVariable("SLIDESHOW_EXPORT_VERBOSE") == QLatin1String("1");
    qInstallMessageHandler(messageHandler);
    LMFFMovie::initialize(); // the codec library's own messages: fatal ones only
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::printf("%s\n", qPrintable(exportUsage()));
        return 0;
    }

    ExportOptions options;
    QString error;
    if (!parseExportOptions(arguments, &options, &error))
        return badInput(error);
    if (!options.out.isEmpty()) {
        // Only a DVD folder or image is ever replaced, and only with --force (the DVD workflow
        // checks what is there).
        if ((QFileInfo::exists(options.out) || QFileInfo(options.out).isSymLink()) && !(options.isDVD() && options.force))
            return badInput(QStringLiteral("\"%1\" already exists").arg(options.out));
        if (!QFileInfo(QFileInfo(options.out).absolutePath()).isDir())
            return badInput(QStringLiteral("the folder of \"%1\" does not exist").arg(options.out));
    }

    // A private cache folder for this run's intermediates (removed at the end), so runs side
    // by side, and a running program, never share or empty each other's temporary files.
    QTemporaryDir cache(QDir::tempPath() + QStringLiteral("/slideshow-export-XXXXXX"));
    if (!cache.isValid())
        return badInput(QStringLiteral("cannot make a temporary folder"));
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    // The photo track's import and the audio tracks copy their files there, as in the window.
    const QString media = cache.filePath(QStringLiteral("media"));
    if (!QDir().mkpath(media))
        return badInput(QStringLiteral("cannot make a temporary folder"));
    g_TempPath = media;

    if (options.isDVD())
        return exportDVD(app, options, cache.path());

    g_exportSize = QSizeF(options.size);
    Timeline timeline;
    if (!makeTimeline(options, &timeline, &error))
        return badInput(error);
    g_exportSize = QSizeF(options.size);
    const LMFFMovieFileOutputFormat format =
        ExportController::movieFormat(QSizeF(options.size), float(options.fps), float(options.bitrateKbps));
    std::fprintf(stderr, "slideshow-export: %d slots, %.3f s at %dx%d, %d fps, %d sound pieces\n", timeline.slots,
                 timeline.duration, format.width, format.height, format.framerate, timeline.soundPieces);

    ConsoleAlertService alerts(false);
    ExportController controller(timeline.host);
    SilentDestinations silent;
    controller.setDestinations(&silent);
    ExportRequest request;
    request.code = 2;
    request.outputPath = options.out;
    request.frameRate = float(options.fps);
    request.bitRate = float(options.bitrateKbps);
    const bool done = runThroughController(app, controller, request);
    if (controller.wasCancelled()) {
        std::fprintf(stderr, "slideshow-export: cancelled\n");
        return 1;
    }
    if (!done || !QFileInfo(options.out).isFile()) {
        const QString reason =
            controller.errorString().isEmpty() ? QStringLiteral("the movie was not produced") : controller.errorString();
        return failed(reason);
    }
    std::fprintf(stderr, "slideshow-export: wrote %s\n", qPrintable(options.out));
    return 0;
}

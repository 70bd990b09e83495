// slideshow-export: exports a slideshow made from the command line to a movie file through
// the timeline converter, as the main window does, or to a video DVD: the timeline converted
// into the DVD format ("tempVideo.dvd", the first half of the progress), then made into a DVD
// folder, a ".dvdmedia" package, an ISO image or a burned disc by the DVD exporter (the second
// half). Progress goes to stderr; the exit status is 0 only when the movie or DVD is complete,
// 2 for a bad command line or unreadable input, 1 when the export failed. Ctrl-C cancels the
// export (nothing is left at the destination).
#include "DVDChoices.h"
#include "ExportOptions.h"
#include "SlideshowTimeline.h"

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

// A made DVD folder holds the video manager's information file.
bool holdsDVD(const QString &folder)
{
    return QFileInfo(folder + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")).isFile();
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

    // The project: menu template, aspect and TV standard; its format is the render's.
    const int64_t aspect = options.dvdAspect;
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
    DVDExporter exporter;
    exporter.setReplaceExistingOutputs(options.force);
    exporter.buildDVDMenu(menu, aspect, options.dvdStandard == ExportOptions::DVDStandard::PAL ? 1 : 0);
    const LMFFMovieFileOutputFormat format = exporter.dvdVideoFormat();
    // Rendered in square pixels at the display aspect; the converter scales to the DVD frame.
    options.size = exporter.dvdDisplaySize();

    SlideshowTimeline timeline;
    QString error;
    if (!timeline.build(options, &error))
        return badInput(error);
    printWarnings(timeline.warnings());

    // Before any rendering: a DVD that cannot be written there would waste the whole render.
    if (!disc) {
        if (const QString problem = DVDExporter::checkOutput(options.out); !problem.isEmpty())
            return failed(problem);
    }

    const QString movie = cache + QStringLiteral("/tempVideo.dvd");
    auto converter = std::make_shared<TimelineConverter>();
    converter->setFormat(format);
    converter->setDelegate(&timeline);
    std::fprintf(stderr,
                 "slideshow-export: %d slots, %.3f s at %dx%d, %d/%d fps, %d sound pieces; DVD \"%s\" (%s %s, %s)\n",
                 timeline.slotCount(), timeline.duration(), format.width, format.height, format.framerate,
                 format.frameTime, int(timeline.getMusicItemArrays().size()), qPrintable(options.dvdName),
                 options.dvdStandard == ExportOptions::DVDStandard::PAL ? "PAL" : "NTSC", aspect == 1 ? "16:9" : "4:3",
                 menu ? qPrintable(QStringLiteral("menu %1/%2").arg(menu->category(), menu->name())) : "no menu");
    if (!converter->exportToFile(movie))
        return failed(converter->errorString());

    bool cancelled = false;
    bool dvdStarted = false;
    std::shared_ptr<BurnDVDWorkflow> workflow;
    onInterrupt(app, [&] {
        cancelled = true;
        converter->cancel();
        exporter.cancel();
    });

    QTimer poll;
    double shown = -1;
    QString failure;
    const auto show = [&](double progress, bool always) {
        if (progress >= shown + 0.01 || (always && progress != shown)) {
            std::fprintf(stderr, "progress %.2f\n", progress);
            shown = progress;
        }
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dvdStarted) {
            const bool done = converter->isConvertFinished();
            show(0.5 * std::min(1.0, converter->progress()), false);
            if (!done)
                return;
            g_isConverting = false;
            if (cancelled || converter->isCanceled()) {
                app.quit();
                return;
            }
            if (converter->isFailed() || !QFileInfo(movie).isFile()) {
                failure = converter->errorString().isEmpty() ? QStringLiteral("the DVD movie was not produced")
                                                             : converter->errorString();
                app.quit();
                return;
            }
            show(0.5, true);
            dvdStarted = true;
            if (disc)
                exporter.startBurnDVDVideo(movie, burner, options.dvdName);
            else
                exporter.startBurnDVDVideo(movie, options.out, options.dvdName);
            workflow = exporter.workflow();
        }
        if (!exporter.isFinished()) {
            show(0.5 + 0.5 * exporter.progress(), false);
            return;
        }
        app.quit();
    });
    poll.start(kPollMilliseconds);
    app.exec();
    g_isConverting = false;

    if (cancelled || (workflow && workflow->isCanceled())) {
        std::fprintf(stderr, "slideshow-export: cancelled\n");
        return 1;
    }
    if (!failure.isEmpty())
        return failed(failure);
    if (!exporter.errorString().isEmpty())
        return failed(exporter.errorString());
    const QString said = alerts.seen().join(QStringLiteral("; "));
    bool complete = false;
    switch (options.dvdOutput) {
    case Output::Folder:
    case Output::Package:
        complete = holdsDVD(options.out);
        break;
    case Output::Image:
        complete = QFileInfo(options.out).isFile() && QFileInfo(options.out).size() > 0;
        break;
    case Output::Disc:
        complete = workflow && workflow->burnSuccess();
        break;
    case Output::None:
        break;
    }
    if (!workflow || !complete) {
        QString reason = disc ? QStringLiteral("the DVD was not burned") : QStringLiteral("the DVD was not made");
        if (!said.isEmpty())
            reason += QStringLiteral(" (%1)").arg(said);
        if (disc && alerts.seen().join(QLatin1Char(' ')).contains(QLatin1String("holds data")) && !options.force)
            reason += QStringLiteral("; --force erases a disc that holds data");
        return failed(reason);
    }
    show(1.0, true);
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

    if (options.isDVD())
        return exportDVD(app, options, cache.path());

    SlideshowTimeline timeline;
    if (!timeline.build(options, &error))
        return badInput(error);
    printWarnings(timeline.warnings());
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = options.size.width();
    format.height = options.size.height();
    format.framerate = options.fps;
    format.frameTime = 1;
    format.video_bitrate = options.bitrateKbps * 1000;

    auto converter = std::make_shared<TimelineConverter>();
    converter->setFormat(format);
    converter->setDelegate(&timeline);
    std::fprintf(stderr, "slideshow-export: %d slots, %.3f s at %dx%d, %d fps, %d sound pieces\n", timeline.slotCount(),
                 timeline.duration(), format.width, format.height, format.framerate,
                 int(timeline.getMusicItemArrays().size()));
    if (!converter->exportToFile(options.out)) {
        printHeldMessages();
        std::fprintf(stderr, "slideshow-export: %s\n", qPrintable(converter->errorString()));
        return 1;
    }

    onInterrupt(app, [converter] { converter->cancel(); });

    QTimer poll;
    double shown = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const double progress = converter->progress();
        if (progress >= shown + 0.01 || converter->isConvertFinished()) {
            std::fprintf(stderr, "progress %.2f\n", progress);
            shown = progress;
        }
        if (converter->isConvertFinished())
            app.quit();
    });
    // Often enough that the driver ends within a moment of the export (progress is shown only
    // when it moved by a hundredth).
    poll.start(kPollMilliseconds);
    app.exec();

    g_isConverting = false;
    if (converter->isCanceled()) {
        std::fprintf(stderr, "slideshow-export: cancelled\n");
        return 1;
    }
    if (converter->isFailed() || !QFileInfo(options.out).isFile()) {
        printHeldMessages();
        const QString reason = converter->errorString().isEmpty() ? QStringLiteral("the movie was not produced")
                                                                  : converter->errorString();
        std::fprintf(stderr, "slideshow-export: %s\n", qPrintable(reason));
        return 1;
    }
    std::fprintf(stderr, "slideshow-export: wrote %s\n", qPrintable(options.out));
    return 0;
}

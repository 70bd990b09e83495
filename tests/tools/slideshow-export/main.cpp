// slideshow-export: exports a slideshow made from the command line to a movie file through
// the timeline converter, as the main window does. Progress goes to stderr; the exit status
// is 0 only when the movie is complete, 2 for a bad command line or unreadable input, 1 when
// the export failed. Ctrl-C cancels the export (nothing is left at the destination).
#include "ExportOptions.h"
#include "SlideshowTimeline.h"

#include "export/TimelineConverter.h"
#include "media/LMFFMovie.h"
#include "timeline/model/ProjectGlobals.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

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

int badInput(const QString &reason)
{
    std::fprintf(stderr, "slideshow-export: %s\n", qPrintable(reason));
    return 2;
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
    if (QFileInfo::exists(options.out) || QFileInfo(options.out).isSymLink())
        return badInput(QStringLiteral("\"%1\" already exists").arg(options.out));
    if (!QFileInfo(QFileInfo(options.out).absolutePath()).isDir())
        return badInput(QStringLiteral("the folder of \"%1\" does not exist").arg(options.out));

    // A private cache folder for this run's intermediates (removed at the end), so runs side
    // by side, and a running program, never share or empty each other's temporary files.
    QTemporaryDir cache(QDir::tempPath() + QStringLiteral("/slideshow-export-XXXXXX"));
    if (!cache.isValid())
        return badInput(QStringLiteral("cannot make a temporary folder"));
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());

    SlideshowTimeline timeline;
    if (!timeline.build(options, &error))
        return badInput(error);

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

    if (::pipe(signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, [&] {
            char byte;
            [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
            std::fprintf(stderr, "slideshow-export: cancelling\n");
            converter->cancel();
        });
    }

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
    poll.start(250);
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

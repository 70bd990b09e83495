// Photo import benchmark, through the real photo track controller: 100 photos of 24 MP
// (6000 x 4000 JPEG) imported onto an empty track. The import worker copies each file, makes its
// 1000 x 700 preview copy and its record with thumbnails, and hands each item to the main
// thread, which makes the slot and its views.
//   per photo: wall time of the whole import divided by the photos, and the worker's CPU time
//   of one photo;
//   main-thread stall: the longest gap between the ticks of a 2 ms timer on the main thread
//   while the import runs (what a user would feel as the window not answering).
// The reference, measured in the same run, is Qt decoding one of the photos whole (the least
// any import of it must do).
// Argument: the resource folder (shipped templates).
#include "editor/PhotoItemLoader.h"
#include "editor/PhotoLineViewController.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/RenderController.h"

#include "../common/BenchTiming.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Receives the progress calls from the worker thread.
class Owner : public TimelineTrackDelegate
{
public:
    void finishOneItemAdd() override { ++done; }
    std::atomic<int> done{0};
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1)
        qputenv("KORVANE_RESOURCE_DIR", argv[1]);
    QApplication app(argc, argv);
    QImageReader::setAllocationLimit(1024); // a 24 MP picture is 96 MB decoded
    const int count = argc > 2 ? std::max(1, atoi(argv[2])) : 100;
    QTemporaryDir inputs, temp, project;
    g_TempPath = temp.path();
    g_ProjectPath = project.path();
    g_TimeLineRate = 1.0;
    g_renderController = RenderController::create();

    QImage photo = bench::photo(6000, 4000, 7).convertToFormat(QImage::Format_RGB32);
    photo.setDotsPerMeterX(2835);
    photo.setDotsPerMeterY(2835);
    const QString first = inputs.filePath(QStringLiteral("p000.jpg"));
    if (!photo.save(first, "JPEG", 90)) {
        std::fprintf(stderr, "cannot write the test photo\n");
        return 1;
    }
    QStringList paths{first};
    for (int i = 1; i < count; ++i) {
        const QString path = inputs.filePath(QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        QFile::copy(first, path);
        paths.append(path);
    }
    const double decodeMs = bench::medianMs(3, [&] { (void)QImageReader(first).read(); });
    const double loadMs = bench::medianMs(3, [&] { (void)PhotoItemLoader::loadImageFromPath(first); });

    PhotoLineViewController track;
    Owner owner;
    track.setDelegate(&owner);
    track.view()->resize(4000, 130);

    QElapsedTimer wall, tick;
    qint64 longestStall = 0;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, tick.restart());
    });
    wall.start();
    tick.start();
    probe.start();
    track.loadTemplateFromPaths(paths, -1);
    while (owner.done.load() < count || track.slotCount() < count) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (wall.elapsed() > 600000)
            break;
    }
    const double totalMs = double(wall.elapsed());
    probe.stop();
    track.waitForImports();

    std::printf("photo import: %d photos of 6000x4000 in %.1f s, %.0f ms per photo (wall)\n", track.slotCount(),
                totalMs / 1000, totalMs / count);
    std::printf("  one photo on the worker: %.0f ms CPU; Qt decoding it whole: %.0f ms CPU; ratio %.2f\n", loadMs,
                decodeMs, loadMs / decodeMs);
    std::printf("  longest main-thread stall: %lld ms (goal: under 50 ms)\n", (long long)longestStall);
    return track.slotCount() == count ? 0 : 1;
}

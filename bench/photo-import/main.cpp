// Photo import benchmark, through the real photo track controller: 100 photos of 24 MP
// (6000 x 4000 JPEG) imported onto an empty track. The import worker copies each file, makes its
// 1000 x 700 preview copy and its record with thumbnails, and hands each item to the main
// thread, which makes the slot and its views.
//   per photo: wall time of the whole import divided by the photos, and the CPU time of one
//   photo's import (the whole process's, so work handed to other threads counts too);
//   peak memory: the highest resident size while the 100 photos are imported;
//   main-thread stall: the longest gap between the ticks of a 2 ms timer on the main thread
//   while the import runs (what a user would feel as the window not answering).
// The reference, measured in the same run, is Qt decoding one of the photos whole (the least
// any import of it must do).
// Argument: the resource folder (shipped templates).
#include "editor/PhotoItemLoader.h"
#include "editor/PhotoLineViewController.h"
#include "editor/PhotoTemplateView.h"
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

// The kernel's record of the highest resident size (VmHWM) restarts from the present size.
void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        std::fprintf(stderr, "cannot reset the peak memory; it includes the set-up\n");
}

// The highest resident size in kilobytes since the last reset (0 when unknown).
long peakMemoryKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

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
    // (Other readers set Qt's process-wide allocation limit too: raise it for each read.)
    const double decodeMs = bench::medianMs(3, [&] {
        QImageReader::setAllocationLimit(1024);
        (void)QImageReader(first).read();
    }, bench::processCpuNow);
    const double loadMs =
        bench::medianMs(3, [&] { (void)PhotoItemLoader::loadImageFromPath(first); }, bench::processCpuNow);

    // The same probe on an idle main loop: what the machine's load alone costs.
    qint64 idleStall = 0;
    {
        QElapsedTimer idle, gap;
        QTimer idleProbe;
        idleProbe.setInterval(2);
        QObject::connect(&idleProbe, &QTimer::timeout, [&] { idleStall = std::max(idleStall, gap.restart()); });
        idle.start();
        gap.start();
        idleProbe.start();
        while (idle.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }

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
    resetPeakMemory();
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
    const long peakMB = peakMemoryKB() / 1024;

    // Where the main thread's share of one item goes.
    {
        const auto data = PhotoItemLoader::loadImageFromPath(first);
        const auto library = g_renderController.get();
        QElapsedTimer step;
        step.start();
        auto *slot = new PhotoTemplateView();
        slot->addLoadedItem(*data, -1);
        slot->finishAdding();
        const qint64 make = step.restart();
        slot->setSlideTemplateDicInfo(*library->informationOfQuartzTypeQuartzName(QuartzType_Motion, QStringLiteral("ZoomIn.qtz")));
        const qint64 motion = step.restart();
        slot->setTransTemplateDicInfo(*library->informationOfQuartzTypeQuartzName(QuartzType_Transition, QStringLiteral("Dissolve.qtz")));
        const qint64 transition = step.restart();
        track.refreshTemplateItemPoint();
        const qint64 layout = step.restart();
        std::printf("  main thread per item: views %lld ms, motion %lld ms, transition %lld ms, layout of %d slots %lld ms\n",
                    (long long)make, (long long)motion, (long long)transition, track.slotCount(), (long long)layout);
        delete slot;
    }
    std::printf("photo import: %d photos of 6000x4000 in %.1f s, %.0f ms per photo (wall)\n", track.slotCount(),
                totalMs / 1000, totalMs / count);
    std::printf("  one photo's import: %.0f ms CPU; Qt decoding it whole: %.0f ms CPU; ratio %.2f\n", loadMs,
                decodeMs, loadMs / decodeMs);
    std::printf("  peak memory during the import: %ld MB (goal: under 500 MB)\n", peakMB);
    std::printf("  longest main-thread stall: %lld ms during the import, %lld ms on an idle loop (goal: under 50 ms)\n",
                (long long)longestStall, (long long)idleStall);
    return track.slotCount() == count ? 0 : 1;
}

// Template browser benchmark, through the real browser widget and the shared frame thread:
//   fill: for the motion, transition and title tabs, every tile in turn is hovered until its
//   first live preview frame (100 x 75) is back on the main thread; the wall time for the whole
//   tab, and per tile.
//   hover: one tile of each of those tabs previews for two seconds on its own 1/30 s timer; the
//   frames shown per second (target 30, the tile's clock rate).
// The reference, measured in the same run, is QPainter drawing one thumbnail into a 100 x 75
// picture (what an idle tile costs to show).
// Argument: the resource folder (shipped templates).
#include "conversion/OperationThreadQueue.h"
#include "inspector/QuartzPreviewController.h"
#include "platform/picture/PictureThreads.h"
#include "timeline/render/RenderController.h"

#include "../common/BenchTiming.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>

#include <cstdio>

namespace {

// Spins the main loop until the tile shows a live frame (or the time runs out).
bool waitForFrame(QuartzPreviewView *tile, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (tile->renderingImage().isNull() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return !tile->renderingImage().isNull();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1)
        qputenv("KORVANE_RESOURCE_DIR", argv[1]);
    QApplication app(argc, argv);
    kv::setPictureThreadCount(1);
    const auto library = RenderController::create();

    QImage thumbnail = bench::photo(320, 240, 1);
    QImage target(100, 75, QImage::Format_ARGB32_Premultiplied);
    const double reference = bench::medianMs(200, [&] {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, 100, 75), thumbnail);
    });
    std::printf("reference (QPainter thumbnail into 100x75): %.3f ms\n", reference);

    QuartzPreviewController browser(library);
    browser.resize(330, 420);
    browser.show();
    const struct
    {
        int type;
        const char *name;
    } tabs[] = {{1, "motion"}, {3, "transition"}, {4, "title"}};

    for (const auto &tab : tabs) {
        browser.showType(tab.type, false);
        const auto tiles = browser.tilesOfType(tab.type);
        QElapsedTimer clock;
        clock.start();
        int missing = 0;
        for (QuartzPreviewView *tile : tiles) {
            browser.didEnterQuartzPreview(tile);
            tile->tick(); // the first tick asks at once
            if (!waitForFrame(tile, 5000))
                ++missing;
            browser.didExitQuartzPreview(tile);
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        std::printf("fill %-10s tab: %2lld tiles %8.1f ms  (%.2f ms per tile, %.0fx reference)%s\n", tab.name,
                    qlonglong(tiles.size()), ms, ms / std::max<qsizetype>(1, tiles.size()),
                    ms / std::max<qsizetype>(1, tiles.size()) / reference,
                    missing ? qPrintable(QStringLiteral("  %1 without a frame").arg(missing)) : "");
    }

    for (const auto &tab : tabs) {
        QuartzPreviewView *tile = browser.tilesOfType(tab.type).front();
        browser.showType(tab.type, false);
        int frames = 0;
        qint64 lastKey = 0;
        browser.didEnterQuartzPreview(tile);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 key = tile->renderingImage().cacheKey();
            if (!tile->renderingImage().isNull() && key != lastKey) {
                ++frames;
                lastKey = key;
            }
        }
        const double fps = frames / (double(clock.elapsed()) / 1000.0);
        browser.didExitQuartzPreview(tile);
        std::printf("hover %-10s \"%s\": %.1f frames/s (target 30: %s)\n", tab.name, qPrintable(tile->strTitle()), fps,
                    fps >= 27 ? "met" : "MISSED");
    }
    OperationThreadQueue::share()->waitUntilAllOperationsAreFinished();
    return 0;
}

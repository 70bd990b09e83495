// Per-template frame times: every shipped transition, slideshow and title style rendered at
// 1280x720 on one core through the renderers the timeline uses (RenderController's factories:
// transitions and slideshows sharpened), each frame's pixels read out. Frames are spread over
// the template's time range; the best and the median CPU milliseconds per frame are printed,
// with the target of the template's type. Photos are 1600x1200, as a camera gives them.
//
// Environment: TEMPLATE_ONLY=<part of a name> limits the run; TEMPLATE_FRAMES=<n> frames per
// template (default 16); TEMPLATE_COMPOSE_ONLY set times (and dumps) the frames unsharpened
// (pixels still read out). Under valgrind --tool=callgrind --collect-atstart=no, only the frame
// renders are counted and the counts are dumped once per template (named after it), so
// callgrind_annotate or the dumps' "totals:" lines give repeatable instruction counts.
//
// Arguments: the resource folder (shipped templates).
#include "platform/picture/PictureThreads.h"
#include "platform/picture/RasterBoundary.h"
#include "timeline/model/TextLineItem.h"
#include "timeline/render/RenderController.h"

#include "../common/BenchTemplates.h"
#include "../common/BenchTiming.h"

#include <QApplication>
#include <QImage>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::consume;
using bench::cpuNow;
using bench::photo;
using bench::request;

// Renders `frames` frames at times t0..t1 (one warm-up frame first, not counted) and prints
// the best and median milliseconds.
void measure(const QString &label, double targetMs, double t0, double t1, int frames,
             const std::function<kv::Picture(double)> &frameAt, const QSize &size)
{
    consume(frameAt(t0 + (t1 - t0) * 0.5), size);
    // TEMPLATE_DUMP=<folder>: the frames at a few moments as PNG files, for comparing builds.
    const QString dump = qEnvironmentVariable("TEMPLATE_DUMP");
    if (!dump.isEmpty()) {
        for (int k = 1; k <= 4; ++k) {
            consume(frameAt(t0 + (t1 - t0) * k / 5.0), size);
            QImage img(bench::framePixels().data(), size.width(), size.height(), size.width() * 4, QImage::Format_RGBA8888_Premultiplied);
            img.save(QStringLiteral("%1/%2-%3.png").arg(dump, label).arg(k));
        }
        return;
    }
    std::vector<double> ms;
    CALLGRIND_TOGGLE_COLLECT;
    for (int k = 0; k < frames; ++k) {
        const double t = t0 + (t1 - t0) * (0.05 + 0.9 * k / std::max(1, frames - 1));
        const double a = cpuNow();
        consume(frameAt(t), size);
        ms.push_back(cpuNow() - a);
    }
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(qPrintable(label));
    std::sort(ms.begin(), ms.end());
    const double best = ms.front(), median = ms[ms.size() / 2];
    std::printf("  %-24s best %7.2f ms  median %7.2f ms  (target %g ms: %s)\n", qPrintable(label), best, median,
                targetMs, median <= targetMs ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString resources = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    const QString only = qEnvironmentVariable("TEMPLATE_ONLY");
    const int frames = std::max(1, qEnvironmentVariableIntValue("TEMPLATE_FRAMES") ? qEnvironmentVariableIntValue("TEMPLATE_FRAMES") : 16);
    kv::setPictureThreadCount(1);
    const RenderController library(resources);
    const QSize hd(1280, 720);
    const bool composeOnly = qEnvironmentVariableIsSet("TEMPLATE_COMPOSE_ONLY");
    auto wanted = [&](const QString &name) { return only.isEmpty() || name.contains(only); };

    const kv::Picture a = kv::pictureFromQImage(photo(1600, 1200, 1)), b = kv::pictureFromQImage(photo(1600, 1200, 2));
    QList<kv::Picture> photos;
    for (int i = 0; i < 8; ++i)
        photos.append(kv::pictureFromQImage(photo(1600, 1200, 3 + i)));

    std::printf("Transitions (1280x720, sharpened)\n");
    for (const auto &item : library.quartzItemsOfQuartzType(QuartzType_Transition)) {
        const QString name = item->strQuartzName();
        if (!wanted(name))
            continue;
        auto r = library.transitionRenderWithInformation(request(QuartzType_Transition, name, hd));
        if (!r)
            continue;
        r->updateImageA(a);
        r->updateImageB(b);
        measure(name, 8, 0, 1, frames, [&](double t) { return composeOnly ? r->snapshotAtInputTime(t) : r->snapshotCIImageAtTime(t); }, hd);
    }

    std::printf("Slideshows (1280x720, sharpened)\n");
    for (const auto &item : library.quartzItemsOfQuartzType(QuartzType_Slideshow)) {
        const QString name = item->strQuartzName();
        if (!wanted(name))
            continue;
        auto r = library.slideshowRendererWithInformation(request(QuartzType_Slideshow, name, hd));
        if (!r)
            continue;
        const int n = std::max<int>(4, int(item->dicInformation().value(TemplateKeys::BestCount).toLongLong()));
        r->updateImages(photos.mid(0, n));
        const double d = std::max(1.0, item->dBestDuration());
        measure(name, 12, 0, d, frames, [&](double t) { return composeOnly ? r->snapshotAtInputTime(t) : r->snapshotCIImageAtTime(t); }, hd);
    }

    std::printf("Titles (1280x720)\n");
    for (const auto &item : library.quartzItemsOfQuartzType(QuartzType_Text)) {
        const QString name = item->strQuartzName();
        if (!wanted(name))
            continue;
        auto r = library.textRenderWithInformation(request(QuartzType_Text, name, hd));
        if (!r)
            continue;
        auto line = TextLineItem::itemWithText(QStringLiteral("Summer by the Sea"));
        line->oTextItem()->setStrFontName(QStringLiteral("DejaVu Sans"));
        line->oTextItem()->setDFontSize(40);
        r->setupWith(line, 1);
        measure(name, 8, 0, 1, frames, [&](double t) { return composeOnly ? r->snapshotAtInputTime(t) : r->snapshotCIImageAtTime(t); }, hd);
    }
    return 0;
}

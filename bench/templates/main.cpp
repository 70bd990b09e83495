// Template renderer benchmark: median ms per frame on one core, through the renderers the
// timeline and the template browser use (RenderController's factories):
//   1280x720: "Dissolve.qtz" and "Page Curl Mid.qtz" (TransitionRenderer, sharpened), a
//   slideshow frame with 4 photos on screen (SlideshowRenderer, sharpened) and the default title
//   style (TextRenderer); each frame's pixels are read out, as the player and the export do.
//   100x75: the same templates through the browser's plain renderer (renderWithInformation).
// Targets: <= 8 ms per transition frame, <= 12 ms per slideshow frame, <= 1 ms per preview.
// Times are CPU time of the rendering thread with the picture layer set to one thread. The
// reference, measured in the same run, is Qt's raster engine (QPainter) drawing a dissolve of
// two pre-scaled 1280x720 images.
// With KORVANE_BENCH_DETAIL set, the composition alone (no sharpening, pixels not read) and the
// composition with its pixels read are timed too.
// Arguments: the resource folder (shipped templates), and a folder of example compositions
// used when the library lacks a template.
#include "platform/picture/PictureThreads.h"
#include "platform/picture/RasterBoundary.h"
#include "timeline/model/TextLineItem.h"
#include "timeline/render/RenderController.h"

#include "../common/BenchTemplates.h"
#include "../common/BenchTiming.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::consume;
using bench::medianMs;
using bench::photo;
using bench::request;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString resources = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    const QString examples = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("tests/platform/compositions");
    kv::setPictureThreadCount(1);
    const RenderController library(resources);
    const QSize hd(1280, 720), preview(100, 75);

    const kv::Picture a = kv::pictureFromQImage(photo(1600, 1200, 1)), b = kv::pictureFromQImage(photo(1600, 1200, 2));
    QList<kv::Picture> photos;
    for (int i = 0; i < 8; ++i)
        photos.append(kv::pictureFromQImage(photo(1600, 1200, 3 + i)));

    // Reference: QPainter drawing the dissolve from images already at the output size.
    const QImage sa = photo(1280, 960, 1).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage sb = photo(1280, 960, 2).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QImage target(1280, 720, QImage::Format_RGBA8888_Premultiplied);
    const double reference = medianMs(30, [&] {
        target.fill(Qt::black);
        QPainter p(&target);
        p.drawImage(QPoint(0, -120), sa);
        p.setOpacity(0.5);
        p.drawImage(QPoint(0, -120), sb);
    });
    std::printf("reference (QPainter dissolve 1280x720): %.2f ms\n", reference);

    auto line = [&](const QString &what, double ms, double targetMs) {
        std::printf("%-48s %7.3f ms  (%.2fx reference, target %g ms: %s)\n", qPrintable(what), ms, ms / reference,
                    targetMs, ms <= targetMs ? "met" : "MISSED");
    };
    // A composition of the example folder, when the library lacks the template.
    auto example = [&](const QString &file) {
        QString error;
        return kv::Composition::loadFromFile(examples + QLatin1Char('/') + file, &error);
    };

    double t = 0;
    auto step = [&t] { t += 0.013; if (t > 0.95) t = 0.05; return t; };

    // Transitions.
    for (const auto &[name, fallback] : {std::pair{QStringLiteral("Dissolve.qtz"), QStringLiteral("dissolve.json")},
                                         std::pair{QStringLiteral("Page Curl Mid.qtz"), QStringLiteral("curl.json")}}) {
        auto r = library.transitionRenderWithInformation(request(QuartzType_Transition, name, hd));
        QString label = name;
        if (!r) {
            r = TransitionRenderer::initOffScreenWithSize(hd, QString(), example(fallback));
            label = fallback + QStringLiteral(" (example; template not shipped)");
        }
        if (!r)
            continue;
        r->updateImageA(a);
        r->updateImageB(b);
        line(label + QStringLiteral(" 1280x720"), medianMs(40, [&] { consume(r->snapshotCIImageAtTime(step()), hd); }), 8);
        if (qEnvironmentVariableIsSet("KORVANE_BENCH_DETAIL")) {
            line(label + QStringLiteral(" compose only"), medianMs(40, [&] { r->snapshotAtInputTime(step()); }), 8);
            line(label + QStringLiteral(" compose+read"), medianMs(40, [&] { consume(r->snapshotAtInputTime(step()), hd); }), 8);
        }
        auto p = library.renderWithInformation(request(QuartzType_Transition, name, preview));
        if (!p)
            p = QuorvinRenderer::initOffScreenWithSize(preview, QString(), example(fallback));
        p->setValueForInputKey(QVariant::fromValue(a), QStringLiteral("ImageA"));
        p->setValueForInputKey(QVariant::fromValue(b), QStringLiteral("ImageB"));
        line(label + QStringLiteral(" 100x75 preview"), medianMs(100, [&] { consume(p->snapshotAtInputTime(step()), preview); }), 1);
    }

    // Slideshows: every shipped slideshow, at a moment with (up to) 4 photos on screen: the
    // index composition says which.
    for (const auto &item : library.quartzItemsOfQuartzType(QuartzType_Slideshow)) {
        const QString name = item->strQuartzName();
        auto r = library.slideshowRendererWithInformation(request(QuartzType_Slideshow, name, hd));
        auto index = library.indexsRenderWithInformation(request(QuartzType_Slideshow, name, hd));
        if (!r || !index)
            continue;
        const int n = std::max<int>(4, int(item->dicInformation().value(TemplateKeys::BestCount).toLongLong()));
        r->updateImages(photos.mid(0, n));
        index->setValueForInputKey(n, QStringLiteral("Count"));
        double when = 0;
        int most = 0;
        for (double s = 0; s < item->dBestDuration() + 1; s += 0.25) {
            const int shown = int(index->indexsAtInputTime(s).size());
            if (shown > most) {
                most = shown;
                when = s;
            }
        }
        double dt = 0;
        line(QStringLiteral("%1 1280x720 (%2 photos near)").arg(name).arg(most),
             medianMs(30, [&] { dt = dt > 0.9 ? 0 : dt + 0.03; consume(r->snapshotCIImageAtTime(when + dt), hd); }), 12);
        if (qEnvironmentVariableIsSet("KORVANE_BENCH_DETAIL"))
            line(name + QStringLiteral(" compose only"),
                 medianMs(30, [&] { dt = dt > 0.9 ? 0 : dt + 0.03; r->snapshotAtInputTime(when + dt); }), 12);
        auto p = library.renderWithInformation(request(QuartzType_Slideshow, name, preview));
        p->setValueForInputKey(r->valueForInputKey(QStringLiteral("Images")), QStringLiteral("Images"));
        line(name + QStringLiteral(" 100x75 preview"),
             medianMs(100, [&] { dt = dt > 0.9 ? 0 : dt + 0.03; consume(p->snapshotAtInputTime(when + dt), preview); }), 1);
    }

    // Title: the default style (text template at index 1).
    const QString titleName = library.informationOfQuartzTypeAtIndex(QuartzType_Text, 1).value(TemplateKeys::QuartzName).toString();
    auto title = library.textRenderWithInformation(request(QuartzType_Text, titleName, hd));
    QString titleLabel = titleName;
    if (!title) {
        title = TextRenderer::initOffScreenWithSize(hd, QString(), example(QStringLiteral("title.json")));
        titleLabel = QStringLiteral("title.json (example; no title style shipped)");
    }
    if (title) {
        auto item = TextLineItem::itemWithText(QStringLiteral("Summer by the Sea"));
        item->oTextItem()->setStrFontName(QStringLiteral("DejaVu Sans"));
        item->oTextItem()->setDFontSize(40);
        title->setupWith(item, 1);
        line(titleLabel + QStringLiteral(" 1280x720 (steady)"), medianMs(40, [&] { consume(title->snapshotCIImageAtTime(0.5), hd); }), 8);
        line(titleLabel + QStringLiteral(" 1280x720 (moving in)"), medianMs(40, [&] { consume(title->snapshotCIImageAtTime(0.1), hd); }), 8);
        auto p = library.renderWithInformation(request(QuartzType_Text, titleName, preview));
        if (p)
            line(titleLabel + QStringLiteral(" 100x75 preview"), medianMs(100, [&] { consume(p->snapshotAtInputTime(step()), preview); }), 1);
    }
    return 0;
}

// Composition renderer benchmark: median ms per frame on one core for
//   a dissolve, a page curl, two 4-photo slideshow frames and a title at 1280x720, and the
//   dissolve, the curl and the collage at 100x75 (template browser previews). The collage is
//   the heavy case (four turned photos with rounded corners, borders and soft shadows); the
//   grid the same photos unturned, with borders and shadows.
// Targets: <= 8 ms per transition frame, <= 12 ms per slideshow frame, <= 1 ms at 100x75.
// Times are CPU time of the rendering thread with the picture layer set to one thread.
// The reference, measured in the same run, is Qt's raster engine (QPainter) drawing the same
// dissolve: two pre-scaled 1280x720 images, the second at half opacity.
#include "platform/composition/CompositionRenderer.h"
#include "platform/picture/PictureThreads.h"

#include "../common/BenchTiming.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The renderer runs on the calling thread (one picture thread), so medianMs (thread CPU time)
// measures one core's work.
using bench::medianMs;
using bench::photo;

// Four photos on screen at once: each flies to its corner of a 2 x 2 collage and stays.
const char *kCollage = R"json({
  "format": "korvane-composition", "version": 1, "background": "#101010",
  "inputs": {"Images": {"type": "imageList"}},
  "layers": [
    {"type": "photoSequence", "duration": 3, "trail": 1000, "slots": 4,
     "photo": {"type": "image", "source": "Photo", "fit": "cover",
               "frame": ["=0.04 + 0.48 * (Slot % 2)", "=0.04 + 0.48 * floor(Slot / 2)", 0.44, 0.44],
               "rotate": "=(Slot - 1.5) * 3",
               "scale": {"keyframes": [[0, 1.3, "cubicOut"], [0.5, 1]], "clock": "=Progress"},
               "opacity": "=linstep(0, 0.3, Progress)",
               "border": {"width": 0.008}, "shadow": {"offset": [0.008, -0.008], "blur": 0.01},
               "masks": [{"shape": "roundedRect", "rect": [0, 0, 1, 1], "radius": 0.02}]}}
  ]})json";

// The same four photos in a plain grid: no turn, no rounded corners, a border and a shadow.
const char *kGrid = R"json({
  "format": "korvane-composition", "version": 1, "background": "#101010",
  "inputs": {"Images": {"type": "imageList"}},
  "layers": [
    {"type": "photoSequence", "duration": 3, "trail": 1000, "slots": 4,
     "photo": {"type": "image", "source": "Photo", "fit": "cover",
               "frame": ["=0.04 + 0.48 * (Slot % 2)", "=0.04 + 0.48 * floor(Slot / 2)", 0.44, 0.44],
               "opacity": "=linstep(0, 0.3, Progress)",
               "border": {"width": 0.008}, "shadow": {"offset": [0.008, -0.008], "blur": 0.01}}}
  ]})json";

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tests/platform/compositions");
    kv::setPictureThreadCount(1);
    const QImage a = photo(1600, 1200, 1), b = photo(1600, 1200, 2);

    // Reference: QPainter drawing the dissolve from images already at the output size.
    const QImage sa = a.scaled(1280, 960).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage sb = b.scaled(1280, 960).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QImage target(1280, 720, QImage::Format_RGBA8888_Premultiplied);
    const double reference = medianMs(30, [&] {
        target.fill(Qt::black);
        QPainter p(&target);
        p.drawImage(QPoint(0, -120), sa);
        p.setOpacity(0.5);
        p.drawImage(QPoint(0, -120), sb);
    });

    QString error;
    auto dissolve = kv::CompositionRenderer::fromFile(dir + QStringLiteral("/dissolve.json"), &error);
    auto curl = kv::CompositionRenderer::fromFile(dir + QStringLiteral("/curl.json"), &error);
    auto title = kv::CompositionRenderer::fromFile(dir + QStringLiteral("/title.json"), &error);
    auto collage = std::make_shared<kv::CompositionRenderer>(kv::Composition::fromJson(kCollage, {}, &error));
    auto grid = std::make_shared<kv::CompositionRenderer>(kv::Composition::fromJson(kGrid, {}, &error));
    if (!dissolve || !curl || !title) {
        std::fprintf(stderr, "cannot load the compositions: %s\n", qPrintable(error));
        return 1;
    }
    for (auto *r : {dissolve.get(), curl.get()}) {
        r->setImage(QStringLiteral("ImageA"), a);
        r->setImage(QStringLiteral("ImageB"), b);
    }
    QList<kv::Picture> photos;
    QVariantList images;
    for (int i = 0; i < 4; ++i) {
        QVariantMap m;
        m.insert(QStringLiteral("Image"), QVariant::fromValue(photo(1600, 1200, 3 + i)));
        images.append(m);
    }
    collage->setInputValue(QStringLiteral("Images"), images);
    grid->setInputValue(QStringLiteral("Images"), images);
    title->setString(QStringLiteral("Content"), QStringLiteral("Summer by the Sea"));
    title->setNumber(QStringLiteral("FontSize"), 40);

    const QSize hd(1280, 720), preview(100, 75);
    double t = 0;
    auto step = [&t] { t += 0.013; if (t > 1) t = 0.05; return t; };
    // A second argument runs one case only (for profiling).
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    auto wanted = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    const double msDissolve = wanted("dissolve") ? medianMs(40, [&] { dissolve->renderPicture(hd, step()); }) : 0;
    const double msCurl = wanted("curl") ? medianMs(40, [&] { curl->renderPicture(hd, step()); }) : 0;
    const double msCollage = wanted("collage") ? medianMs(40, [&] { collage->renderPicture(hd, 10.5 + step()); }) : 0;
    const double msGrid = wanted("grid") ? medianMs(40, [&] { grid->renderPicture(hd, 10.5 + step()); }) : 0;
    const double msTitle = wanted("title") ? medianMs(40, [&] { title->renderPicture(hd, 0.5); }) : 0;
    const double msPrevDissolve = medianMs(100, [&] { dissolve->renderPicture(preview, step()); });
    const double msPrevCurl = medianMs(100, [&] { curl->renderPicture(preview, step()); });
    const double msPrevCollage = medianMs(100, [&] { collage->renderPicture(preview, 10.5 + step()); });

    std::printf("reference (QPainter dissolve 1280x720): %.2f ms\n", reference);
    auto line = [&](const char *what, double ms, double target) {
        std::printf("%-36s %7.2f ms  (%.2fx reference, target %.0f ms: %s)\n", what, ms, ms / reference, target,
                    ms <= target ? "met" : "MISSED");
    };
    line("dissolve 1280x720, one core", msDissolve, 8);
    line("page curl 1280x720, one core", msCurl, 8);
    line("4-photo collage 1280x720, one core", msCollage, 12);
    line("4-photo grid 1280x720, one core", msGrid, 12);
    line("title 1280x720, one core", msTitle, 8);
    std::printf("%-36s %7.3f ms  (target 1 ms: %s)\n", "dissolve 100x75", msPrevDissolve, msPrevDissolve <= 1 ? "met" : "MISSED");
    std::printf("%-36s %7.3f ms  (target 1 ms: %s)\n", "page curl 100x75", msPrevCurl, msPrevCurl <= 1 ? "met" : "MISSED");
    std::printf("%-36s %7.3f ms  (target 1 ms: %s)\n", "4-photo collage 100x75", msPrevCollage, msPrevCollage <= 1 ? "met" : "MISSED");
    return 0;
}

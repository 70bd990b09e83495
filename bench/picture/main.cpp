// Picture layer benchmark: ms per 1280x720 frame on one core and on all cores for
// (a) a 1600x1200 picture scaled and placed over black, then sharpened by luminance 0.4 (the
//     motion renderer's frame), and (b) each of the 24 named effects after the colour controls,
//     laid over black (the picture pipeline's frame), and (c) the two 8-bit kernels of (a)
//     alone: the luminance sharpen over a frame-sized raster, and scale+translate sampling of a
//     premultiplied raster a little larger than the frame (the zoom motion's reduced copy).
// (a) runs on 8-bit pixels; a check line compares it with the same frame evaluated in float
// (the general path), which may differ by rounding only.
// PICTURE_BENCH_RUNS sets the timed runs per figure (default 15; e.g. 2 under callgrind).
// The reference, measured in the same run, is Qt's raster engine (QPainter with smooth
// scaling) drawing the same 1600x1200 image scaled over black into a 1280x720 QImage.
#include "media/EffectManager.h"
#include "platform/picture/Filter.h"
#include "platform/picture/Picture.h"
#include "platform/picture/PictureThreads.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 1280, kH = 720;

// Fastest of `runs` calls after one warm-up call, in milliseconds: the machine is shared, and
// the minimum is the figure least disturbed by other work.
double medianMs(int runs, const std::function<void()> &body)
{
    body();
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = std::chrono::steady_clock::now();
        body();
        const auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
    }
    std::sort(t.begin(), t.end());
    return t.front();
}

// A photo-like 1600x1200 RGBA picture: smooth gradients plus fine detail.
QByteArray photoPixels(int w, int h)
{
    QByteArray bytes(w * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uchar *p = reinterpret_cast<uchar *>(bytes.data()) + (y * w + x) * 4;
            p[0] = uchar(128 + 100 * std::sin(x * 0.01) + ((x ^ y) & 15));
            p[1] = uchar(128 + 100 * std::cos(y * 0.013));
            p[2] = uchar((x + y) * 255 / (w + h));
            p[3] = 255;
        }
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int runs = std::max(1, qEnvironmentVariableIntValue("PICTURE_BENCH_RUNS") > 0
                                     ? qEnvironmentVariableIntValue("PICTURE_BENCH_RUNS") : 15);

    const QByteArray big = photoPixels(1600, 1200);
    const kv::Picture photo = kv::Picture::fromPixels(big, 1600, 1200, 1600 * 4, kv::PixelLayout::RGBA,
                                                      kv::AlphaMode::Straight);
    const QByteArray frameBytes = photoPixels(kW, kH);
    const kv::Picture frame = kv::Picture::fromPixels(frameBytes, kW, kH, kW * 4, kv::PixelLayout::RGBA,
                                                      kv::AlphaMode::Straight);
    const kv::Picture black = kv::Picture::withColor(kv::Color::black());
    std::vector<uchar> out(std::size_t(kW) * kH * 4);

    // Reference: QPainter scaling the same image over black.
    const QImage qsource(reinterpret_cast<const uchar *>(big.constData()), 1600, 1200, 1600 * 4,
                         QImage::Format_RGBA8888);
    QImage qtarget(kW, kH, QImage::Format_RGBA8888_Premultiplied);
    const double reference = medianMs(runs, [&] {
        qtarget.fill(Qt::black);
        QPainter p(&qtarget);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(0, -120, 1280, 960), qsource);
    });
    std::printf("reference QPainter smooth scale 1600x1200 -> 1280x720 over black: %.2f ms\n", reference);

    // (a) the motion renderer's frame.
    auto motionPicture = [&](const kv::Picture &background) {
        const double scale = std::max(double(kW) / 1600, double(kH) / 1200);
        return photo.scaled(scale, scale)
            .translated(kW * 0.5 - 1600 * scale * 0.5, kH * 0.5 - 1200 * scale * 0.5)
            .sourceOver(background)
            .cropped(QRectF(0, 0, kW, kH))
            .applyingFilter(QStringLiteral("CISharpenLuminance"), {{QStringLiteral("inputSharpness"), 0.4}});
    };
    auto motionFrame = [&] { motionPicture(black).render(kv::PixelRect{0, 0, kW, kH}, out.data(), kW * 4); };
    std::printf("\n%-22s %10s %10s %8s %10s\n", "frame", "1 core ms", "all ms", "speedup", "vs ref");
    for (int pass = 0; pass < 1; ++pass) {
        kv::setPictureThreadCount(1);
        const double one = medianMs(runs, motionFrame);
        kv::setPictureThreadCount(cores);
        const double all = medianMs(runs, motionFrame);
        std::printf("%-22s %10.2f %10.2f %7.1fx %9.2fx   (target <= 6 ms on one core)\n",
                    "scale+over+sharpen", one, all, one / all, one / reference);
    }
    {
        // Black that is not a plain colour node keeps the frame on the float path.
        const kv::Picture floatBlack = black.cropped(QRectF(-1e6, -1e6, 2e6, 2e6));
        std::vector<uchar> viaFloat(out.size());
        motionFrame();
        motionPicture(floatBlack).render(kv::PixelRect{0, 0, kW, kH}, viaFloat.data(), kW * 4);
        int maxDiff = 0;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const int d = std::abs(int(out[i]) - int(viaFloat[i]));
            maxDiff = std::max(maxDiff, d);
            differing += d != 0;
        }
        std::printf("check: 8-bit vs float evaluation of (a): max difference %d, %.1f%% of bytes differ\n", maxDiff,
                    100.0 * double(differing) / double(out.size()));
    }

    // (c) the 8-bit kernels alone, on one core. The sharpen is timed over a frame-sized raster
    // placed on whole pixels and the raster alone is subtracted; the sampling is what the zoom
    // motion does to its reduced copy (scale a little below 1 plus a fractional move).
    {
        kv::setPictureThreadCount(1);
        std::vector<uchar> premul(frameBytes.size());
        std::copy(frameBytes.begin(), frameBytes.end(), premul.begin());  // opaque: already premultiplied
        const kv::Picture plain = kv::Picture::fromPixelsCopy(premul.data(), kW, kH, kW * 4, kv::PixelLayout::RGBA,
                                                              kv::AlphaMode::Premultiplied);
        const kv::Picture sharpened =
            plain.applyingFilter(QStringLiteral("CISharpenLuminance"), {{QStringLiteral("inputSharpness"), 0.4}});
        const kv::PixelRect all{0, 0, kW, kH};
        const double rasterMs = medianMs(runs, [&] { plain.render(all, out.data(), kW * 4); });
        const double sharpenMs = medianMs(runs, [&] { sharpened.render(all, out.data(), kW * 4); });

        constexpr int kRW = 1376, kRH = 774;  // the reduced copy, 1.075 x the frame
        const QByteArray reducedBytes = photoPixels(kRW, kRH);
        const kv::Picture reduced = kv::Picture::fromPixels(reducedBytes, kRW, kRH, kRW * 4, kv::PixelLayout::RGBA,
                                                            kv::AlphaMode::Premultiplied);
        const double z = 0.9731;
        const kv::Picture zoomed = reduced.scaled(z, z)
                                       .translated(kW * 0.5 - kRW * z * 0.53, kH * 0.5 - kRH * z * 0.48)
                                       .sourceOver(black)
                                       .cropped(QRectF(0, 0, kW, kH));
        const double sampleMs = medianMs(runs, [&] { zoomed.render(all, out.data(), kW * 4); });
        std::printf("\n%-34s %10s %9s\n", "8-bit kernel alone (1 core)", "ms", "vs ref");
        std::printf("%-34s %10.2f %8.2fx\n", "raster on whole pixels", rasterMs, rasterMs / reference);
        std::printf("%-34s %10.2f %8.2fx\n", "sharpen luminance 0.4 (minus raster)", sharpenMs - rasterMs,
                    (sharpenMs - rasterMs) / reference);
        std::printf("%-34s %10.2f %8.2fx\n", "scale+translate 1376x774 over black", sampleMs, sampleMs / reference);
    }

    // (b) every named effect (PICTURE_BENCH_ONLY_MOTION=1 skips them, for profiling (a)).
    const QStringList names = qEnvironmentVariableIsSet("PICTURE_BENCH_ONLY_MOTION") ? QStringList()
                                                                                   : EffectManager::allFilterNames();
    double worst = 0;
    for (const QString &name : names) {
        auto effectFrame = [&] {
            auto controls = kv::Filter::withName(QStringLiteral("CIColorControls"));
            controls->setInputImage(frame);
            kv::Picture p = controls->outputImage();
            if (auto effect = EffectManager::filterWithName(name)) {
                effect->setInputImage(p);
                p = effect->outputImage();
            }
            p.sourceOver(black).cropped(QRectF(0, 0, kW, kH)).render(kv::PixelRect{0, 0, kW, kH}, out.data(), kW * 4);
        };
        kv::setPictureThreadCount(1);
        const double one = medianMs(runs, effectFrame);
        kv::setPictureThreadCount(cores);
        const double all = medianMs(runs, effectFrame);
        worst = std::max(worst, one);
        std::printf("%-22s %10.2f %10.2f %7.1fx %9.2fx\n", qPrintable(name), one, all, one / all, one / reference);
    }
    std::printf("\nslowest effect on one core: %.2f ms (target <= 25 ms); threads used for 'all': %d\n", worst, cores);
    return 0;
}

// The motion renderer: cover scale and placement, interpolation of the crosswise zooms,
// clamping, masks and missing pictures over opaque black, clips renewing their picture.
#include "PlayControlTestSupport.h"

#include "timeline/render/MotionRenderer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace play_test;

namespace {

std::shared_ptr<TestPhoto> photoWith(const kv::Picture &picture, _MotionStatus_ start = {}, _MotionStatus_ end = {})
{
    auto photo = std::make_shared<TestPhoto>(picture);
    photo->oMotionStatusItem()->setSMotionStatusStart(start);
    photo->oMotionStatusItem()->setSMotionStatusEnd(end);
    return photo;
}

std::shared_ptr<MotionRenderer> rendererFor(const std::shared_ptr<PhotoLineItem> &item, QSizeF size = QSizeF(1280, 720))
{
    auto renderer = MotionRenderer::withDisplaySize(size);
    renderer->setupWith(item, MotionRenderer::RenderType_Preview);
    return renderer;
}

} // namespace

TEST(MotionRenderer, CoverScaleAndPlacementOfAWidePicture)
{
    // Start (0, 0, zoom ratio 0.5), end (0, 0, 1): the stored start ratio governs the end.
    auto renderer = rendererFor(photoWith(plain(2000, 1000, kv::Color::white()), {0, 0, 0.5}, {0, 0, 1}));
    EXPECT_DOUBLE_EQ(renderer->preResizeRatio(), 0.72);

    const QTransform start = renderer->pictureTransformForRatio(0);
    EXPECT_NEAR(start.m11(), 0.72, 1e-12);
    EXPECT_NEAR(start.m22(), 0.72, 1e-12);
    EXPECT_NEAR(start.dx(), -80, 1e-9);
    EXPECT_NEAR(start.dy(), 0, 1e-9);

    const QTransform end = renderer->pictureTransformForRatio(1);
    EXPECT_NEAR(2000 * end.m11(), 2880, 1e-9);
    EXPECT_NEAR(1000 * end.m22(), 1440, 1e-9);
    EXPECT_NEAR(end.dx(), -800, 1e-9);
    EXPECT_NEAR(end.dy(), -360, 1e-9);

    // Outside 0..1 the progress is clamped to the start and end framings.
    EXPECT_EQ(renderer->pictureTransformForRatio(-3), start);
    EXPECT_EQ(renderer->pictureTransformForRatio(7), end);
    EXPECT_DOUBLE_EQ(renderer->imageZoomForRatio(0.5), 1.5);
}

TEST(MotionRenderer, CentreMovesFromStartToEndAndPortraitCoversTheWidth)
{
    auto renderer = rendererFor(photoWith(plain(1000, 2000, kv::Color::white()), {-1, 0.5, 1}, {1, -0.5, 1}));
    EXPECT_DOUBLE_EQ(renderer->preResizeRatio(), 1.28); // frame width over picture width
    EXPECT_EQ(renderer->centerForRatio(0), QPointF(-1, 0.5));
    EXPECT_EQ(renderer->centerForRatio(0.5), QPointF(0, 0));
    EXPECT_EQ(renderer->centerForRatio(1), QPointF(1, -0.5));

    // Equal states: every progress gives the same framing.
    auto still = rendererFor(photoWith(plain(1000, 2000, kv::Color::white()), {0.2, 0.1, 0.8}, {0.2, 0.1, 0.8}));
    EXPECT_EQ(still->pictureTransformForRatio(0), still->pictureTransformForRatio(1));

    // A zero zoom ratio (a template without one) reads as 1.
    auto zero = rendererFor(photoWith(plain(1000, 2000, kv::Color::white()), {0, 0, 0}, {0, 0, 0}));
    EXPECT_DOUBLE_EQ(zero->imageZoomForRatio(0.3), 1.0);
}

TEST(MotionRenderer, FrameShowsThePictureMiddleOverOpaqueBlack)
{
    // Left half red, right half blue, 2000 x 1000 into 1280 x 720: the middle 1777 columns.
    auto renderer = rendererFor(photoWith(halvesPicture(2000, 1000, kv::Color::rgba(1, 0, 0), kv::Color::rgba(0, 0, 1))));
    const kv::Picture frame = renderer->snapshotCIImageAtTime(0);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.extent(), QRectF(0, 0, 1280, 720));
    EXPECT_TRUE(near(pixelAt(frame, 5, 360), QColor(255, 0, 0)));
    EXPECT_TRUE(near(pixelAt(frame, 1274, 360), QColor(0, 0, 255)));
    EXPECT_TRUE(near(pixelAt(frame, 600, 5), QColor(255, 0, 0)));
}

TEST(MotionRenderer, MaskedAndMissingFramesAreOpaqueBlackOutsideThePicture)
{
    auto photo = photoWith(plain(1600, 900, kv::Color::rgba(0, 1, 0)));
    MaskValues mask;
    mask.dX = 0.25;
    mask.dY = 0.5;
    mask.dWidth = 0.5;
    mask.dHeight = 0.25;
    photo->oMaskItem()->setValues(mask);
    auto renderer = rendererFor(photo, QSizeF(400, 200));
    ASSERT_FALSE(renderer->cimgMaskImage().isNull());
    const kv::Picture frame = renderer->snapshotCIImageAtTime(0.5);
    EXPECT_TRUE(near(pixelAt(frame, 200, 120), QColor(0, 255, 0)));  // inside (100..300, 100..150)
    EXPECT_TRUE(near(pixelAt(frame, 20, 20), QColor(0, 0, 0, 255)));  // outside: black, not transparent
    EXPECT_TRUE(near(pixelAt(frame, 200, 180), QColor(0, 0, 0, 255)));

    // An item whose picture cannot be made renders an opaque black frame.
    auto missing = rendererFor(photoWith(kv::Picture()), QSizeF(400, 200));
    const kv::Picture black = missing->snapshotCIImageAtTime(0.3);
    ASSERT_FALSE(black.isNull());
    EXPECT_EQ(black.extent(), QRectF(0, 0, 400, 200));
    EXPECT_TRUE(near(pixelAt(black, 10, 10), QColor(0, 0, 0, 255)));

    // Zero display size: no frame at all.
    auto none = rendererFor(photoWith(plain(100, 100, kv::Color::white())), QSizeF(0, 720));
    EXPECT_TRUE(none->snapshotCIImageAtTime(0).isNull());
}

TEST(MotionRenderer, ClipPictureFollowsTheClipTime)
{
    auto movie = std::make_shared<TimeCodedMovie>(4.0);
    auto clip = makeClip(movie);
    auto renderer = rendererFor(clip, QSizeF(160, 120));
    renderer->updateVideoFrameAtTime(2.0, clip, MotionRenderer::RenderType_Preview);
    EXPECT_NEAR(movie->decodeTimes().back(), 2.0 + VideoDecoding::kFrameStartTolerance / 1e6, 1e-6);
    const QColor centre = pixelAt(renderer->snapshotCIImageAtTime(0), 80, 60);
    EXPECT_NEAR(centre.red(), 128, 3);
    // Another type keeps the picture.
    renderer->updateVideoFrameAtTime(3.0, clip, 7);
    EXPECT_NEAR(movie->decodeTimes().back(), 2.0 + VideoDecoding::kFrameStartTolerance / 1e6, 1e-6);
}

namespace {

// A smooth, detailed raster (gradients under a slow wave), as a decoded photo would give.
kv::Picture wavePicture(int w, int h)
{
    QByteArray pixels(qsizetype(w) * h * 4, Qt::Uninitialized);
    uchar *p = reinterpret_cast<uchar *>(pixels.data());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = uchar(255 * x / w);
            p[1] = uchar(255 * y / h);
            p[2] = uchar(128 + 120 * std::sin(x / 41.0) * std::cos(y / 29.0));
            p[3] = 255;
        }
    }
    return kv::Picture::fromPixels(pixels, w, h, qsizetype(w) * 4, kv::PixelLayout::RGBA, kv::AlphaMode::Straight);
}

} // namespace

// Full-size pictures that the motion only draws reduced are sampled from one reduced copy:
// the geometry stays that of the full picture and every frame looks the same within rounding.
// The two renderers' frames at `progress` (480 x 270) differ by at most `mean` on average and
// `worst` anywhere; the reduced one stays opaque to its corners.
void expectCloseFrames(const MotionRenderer &whole, const MotionRenderer &reduced, double progress, double mean,
                       int worst)
{
    const QImage a = imageOf(whole.snapshotCIImageAtTime(progress), 480, 270);
    const QImage b = imageOf(reduced.snapshotCIImageAtTime(progress), 480, 270);
    double sum = 0;
    int largest = 0;
    for (int y = 0; y < 270; ++y) {
        const uchar *pa = a.constScanLine(y), *pb = b.constScanLine(y);
        for (int i = 0; i < 480 * 4; ++i) {
            const int d = std::abs(int(pa[i]) - int(pb[i]));
            sum += d;
            largest = std::max(largest, d);
        }
    }
    EXPECT_LT(sum / (480.0 * 270 * 4), mean) << "progress " << progress;
    EXPECT_LE(largest, worst) << "progress " << progress;
    EXPECT_EQ(qAlpha(b.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(b.pixel(479, 269)), 255);
}

TEST(MotionRenderer, FullSizePictureDrawnReducedGivesTheSameFrames)
{
    const kv::Picture big = wavePicture(2400, 1800);
    auto photo = photoWith(big, {0.3, -0.2, 0.6}, {-0.1, 0.1, 1});
    const QSizeF size(480, 270);
    auto preview = MotionRenderer::withDisplaySize(size);
    preview->setupWith(photo, MotionRenderer::RenderType_Preview);
    auto source = MotionRenderer::withDisplaySize(size);
    source->setupWith(photo, MotionRenderer::RenderType_Source);

    EXPECT_TRUE(preview->cimgDisplayImage().isSameAs(big));
    EXPECT_FALSE(source->cimgDisplayImage().isSameAs(big));
    EXPECT_EQ(source->szImageSize(), QSizeF(2400, 1800));
    EXPECT_NEAR(source->cimgDisplayImage().extent().width(), 2400, 1e-6);
    EXPECT_NEAR(source->cimgDisplayImage().extent().height(), 1800, 1e-6);
    for (const double progress : {0.0, 0.4, 1.0}) {
        EXPECT_EQ(source->pictureTransformForRatio(progress), preview->pictureTransformForRatio(progress));
        expectCloseFrames(*preview, *source, progress, 1.0, 24);
    }

    // A picture the motion draws at full size or larger keeps its own pixels.
    const kv::Picture small = wavePicture(320, 240);
    auto smallSource = MotionRenderer::withDisplaySize(size);
    smallSource->setupWith(photoWith(small), MotionRenderer::RenderType_Source);
    EXPECT_TRUE(smallSource->cimgDisplayImage().isSameAs(small));
}

TEST(MotionRenderer, PhotoFileDecodedReducedGivesTheSameFrames)
{
    // A JPEG photo whose source the motion draws at under half its size is decoded reduced;
    // the preview reads the same file whole.
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    // Written pixel by pixel: Qt's own conversions of large images run on Qt's threads.
    QImage wave(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < wave.height(); ++y)
        for (int x = 0; x < wave.width(); ++x)
            wave.setPixel(x, y, qRgb(255 * x / 1600, 255 * y / 1200, int(128 + 120 * std::sin(x / 41.0) * std::cos(y / 29.0))));
    ASSERT_TRUE(wave.save(path, "jpeg", 95));
    auto photo = PhotoLineItem::itemWithSourceImagePath(path, path);
    photo->oMotionStatusItem()->setSMotionStatusStart({0.3, -0.2, 0.6});
    photo->oMotionStatusItem()->setSMotionStatusEnd({-0.1, 0.1, 1});
    EXPECT_EQ(photo->sourceMotionImageSize(), QSizeF(1600, 1200));
    const QSizeF size(480, 270);
    auto preview = MotionRenderer::withDisplaySize(size);
    preview->setupWith(photo, MotionRenderer::RenderType_Preview);
    auto source = MotionRenderer::withDisplaySize(size);
    source->setupWith(photo, MotionRenderer::RenderType_Source);
    EXPECT_EQ(source->szImageSize(), QSizeF(1600, 1200));
    for (const double progress : {0.0, 0.4, 1.0}) {
        EXPECT_EQ(source->pictureTransformForRatio(progress), preview->pictureTransformForRatio(progress));
        expectCloseFrames(*preview, *source, progress, 1.5, 32);
    }
}

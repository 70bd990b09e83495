// Geometry, compositing and evaluation of kv::Picture: golden pixels on tiny rasters.
#include "PictureSupport.h"

#include "platform/picture/PictureNodes.h"
#include "platform/picture/PictureThreads.h"
#include "platform/picture/RasterBoundary.h"

#include <QImage>

#include <cmath>
#include <gtest/gtest.h>

using namespace picture_test;

namespace {
const Px R{255, 0, 0, 255}, G{0, 255, 0, 255}, B{0, 0, 255, 255}, W{255, 255, 255, 255}, T{0, 0, 0, 0};
}

TEST(PictureRaster, TopRasterRowIsHighestYAndRenderWritesTopRowFirst)
{
    // Heights count up from the bottom while rows are stored from the top, so y 0 of 4 is row 4 -
    // 1 - 0 = 3. The next line takes the same step backwards.
    EXPECT_EQ(kv::rasterRow(0, 4), 3);
    EXPECT_EQ(kv::yOfRasterRow(3, 4), 0);
    // Raster rows: red (top), blue (bottom).
    const kv::Picture p = raster(2, 2, {R, R, B, B});
    EXPECT_EQ(p.extent(), QRectF(0, 0, 2, 2));
    const Rendered out = render(p, kv::PixelRect{0, 0, 2, 2});
    EXPECT_EQ(out.at(0, 1), R);
    EXPECT_EQ(out.at(1, 0), B);
    // Output row 0 is the top row.
    EXPECT_EQ(out.bytes[0], 255);
    // Bytes 0 and 2 are the first stored pixel's red and blue. Were the bottom row written first,
    // they would read 0 and 255.
    EXPECT_EQ(out.bytes[2], 0);
}

TEST(PictureRaster, QImageBoundaryKeepsTopRowOnTop)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    for (int x = 0; x < 3; ++x)
        image.setPixelColor(x, 0, Qt::red);  // QImage row 0 is its top row
    const kv::Picture p = kv::pictureFromQImage(image);
    const Rendered out = render(p, kv::PixelRect{0, 0, 3, 2});
    EXPECT_EQ(out.at(2, 1), R);
    EXPECT_EQ(out.at(0, 0), B);
    const QImage back = kv::qimageFromPicture(p, kv::PixelRect{0, 0, 3, 2});
    EXPECT_EQ(back.pixelColor(1, 0), QColor(Qt::red));
    EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::blue));
}

TEST(PictureRaster, SourcesRejectBadInputAndHoldTheirPixels)
{
    QByteArray bytes(16, char(255));
    // A row of 2 RGBA pixels takes 8 bytes, so a stride of 4 is refused. The next call needs 2 x
    // 12 = 24 bytes and has 16, and the one after has no width.
    EXPECT_TRUE(kv::Picture::fromPixels(bytes, 2, 2, 4, kv::PixelLayout::RGBA, kv::AlphaMode::Straight).isNull());
    EXPECT_TRUE(kv::Picture::fromPixels(bytes, 3, 2, 12, kv::PixelLayout::RGBA, kv::AlphaMode::Straight).isNull());
    EXPECT_TRUE(kv::Picture::fromPixels(bytes, 0, 2, 8, kv::PixelLayout::RGBA, kv::AlphaMode::Straight).isNull());
    const kv::Picture p = kv::Picture::fromPixels(bytes, 2, 2, 8, kv::PixelLayout::RGBA, kv::AlphaMode::Straight);
    ASSERT_FALSE(p.isNull());
    bytes.fill(0);  // the caller reuses its buffer: the picture keeps the old pixels
    EXPECT_EQ(render(p, kv::PixelRect{0, 0, 2, 2}).at(1, 1), W);

    std::vector<uchar> reused(16, 255);
    // A raw pointer carries no ownership, so the pixels have to be taken during the call;
    // otherwise the fill below would turn the picture transparent.
    const kv::Picture c = kv::Picture::fromPixelsCopy(reused.data(), 2, 2, 8, kv::PixelLayout::RGBA,
                                                       kv::AlphaMode::Premultiplied);
    std::fill(reused.begin(), reused.end(), uchar(0));
    EXPECT_EQ(render(c, kv::PixelRect{0, 0, 2, 2}).at(0, 0), W);

    EXPECT_TRUE(kv::Picture().translated(1, 1).isNull());
    // A null source stays null even over an infinite background, instead of yielding that
    // background.
    EXPECT_TRUE(kv::Picture().sourceOver(kv::Picture::withColor(kv::Color::black())).isNull());
    std::vector<uchar> dst(16);
    EXPECT_FALSE(p.render(kv::PixelRect{0, 0, 2, 2}, dst.data(), 4));  // row too short
}

TEST(PictureRaster, LayoutsAndAlphaModesReadAsPremultipliedRGBA)
{
    struct Case {
        kv::PixelLayout layout;
        kv::AlphaMode alpha;
        std::array<uchar, 4> bytes;
        Px expected;
    };
    // Straight colour is multiplied by alpha: 200 x 128 / 255 is about 100. Ignored drops the
    // stored 7 and reads the pixel as opaque, its colour untouched. The last two cases hold the
    // same pixel in ARGB and BGRA byte order.
    const Case cases[] = {
        {kv::PixelLayout::RGBA, kv::AlphaMode::Straight, {200, 100, 0, 128}, {100, 50, 0, 128}},
        {kv::PixelLayout::RGBA, kv::AlphaMode::Premultiplied, {100, 50, 0, 128}, {100, 50, 0, 128}},
        {kv::PixelLayout::RGBA, kv::AlphaMode::Ignored, {200, 100, 0, 7}, {200, 100, 0, 255}},
        {kv::PixelLayout::ARGB, kv::AlphaMode::Premultiplied, {128, 100, 50, 0}, {100, 50, 0, 128}},
        {kv::PixelLayout::BGRA, kv::AlphaMode::Premultiplied, {0, 50, 100, 128}, {100, 50, 0, 128}},
    };
    for (const Case &c : cases) {
        QByteArray bytes(reinterpret_cast<const char *>(c.bytes.data()), 4);
        const kv::Picture p = kv::Picture::fromPixels(bytes, 1, 1, 4, c.layout, c.alpha);
        const Px got = render(p, kv::PixelRect{0, 0, 1, 1}).at(0, 0);
        // Premultiplying rounds, so one step of difference per channel is allowed.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[std::size_t(i)], c.expected[std::size_t(i)], 1) << int(c.layout) << int(c.alpha);
    }
}

TEST(PictureGeometry, QuarterTurnOfFourByTwo)
{
    // Raster rows top first: [R G B W] above [T R G B].
    const kv::Picture p = raster(4, 2, {R, G, B, W, T, R, G, B});
    // The angle passes through float and so is not exactly a quarter turn. The extent may carry
    // that error, within 1e-4, but the pixels must still match without any blending.
    const kv::Picture turned = p.rotated(double(float(M_PI / 2)));
    const QRectF e = turned.extent();
    EXPECT_NEAR(e.x(), -2, 1e-4);
    EXPECT_NEAR(e.x() + e.width(), 0, 1e-4);
    EXPECT_NEAR(e.y(), 0, 1e-4);
    EXPECT_NEAR(e.y() + e.height(), 4, 1e-4);
    // Counter-clockwise: source pixel (i, j) lands on (-j - 1, i), exactly.
    const Rendered out = render(turned, kv::PixelRect{-2, 0, 2, 4});
    // The turn maps (x, y) to (-y, x), and a pixel's box then starts one unit further left. The
    // blue pixel at (3, 0) thus comes out at (-1, 3).
    const Rendered src = render(p, kv::PixelRect{0, 0, 4, 2});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(out.at(-j - 1, i), src.at(i, j)) << i << "," << j;
}

TEST(PictureGeometry, MovesScalesAndCollapsedTransforms)
{
    const kv::Picture p = raster(2, 1, {R, B});
    // Whole-pixel moves are exact.
    const kv::Picture moved = p.translated(3, 2).translated(-1, 1);
    EXPECT_EQ(moved.extent(), QRectF(2, 3, 2, 1));
    EXPECT_EQ(moved.node()->kind, kv::picture_detail::NodeKind::Raster);  // collapsed into the source
    // The rendered area reaches one pixel to the left of the picture and one below it, where at(1,
    // 3) and at(2, 2) must find nothing.
    const Rendered m = render(moved, kv::PixelRect{1, 2, 4, 3});
    EXPECT_EQ(m.at(2, 3), R);
    EXPECT_EQ(m.at(3, 3), B);
    EXPECT_EQ(m.at(1, 3), T);
    EXPECT_EQ(m.at(2, 2), T);

    // Centring on the origin.
    const kv::Picture centred = pattern(6, 4).translated(-3, -2);
    EXPECT_EQ(centred.extent(), QRectF(-3, -2, 6, 4));

    // Scale by 2: bilinear between the two pixel centres, transparent beyond the edge.
    const Rendered s = render(p.scaled(2, 1), kv::PixelRect{0, 0, 4, 1});
    EXPECT_EQ(s.at(0, 0), (Px{191, 0, 0, 191}));  // the outer edge blends with transparency
    // Output pixel 1 has its centre at 1.5, which is 0.75 in the source, between the pixel centres
    // at 0.5 and 1.5. Red thus weighs 0.75 and blue 0.25, giving 191 and 64. Output pixel 0 falls
    // on 0.25, where the missing quarter comes from outside the raster.
    EXPECT_EQ(s.at(1, 0), (Px{191, 0, 64, 255}));
    EXPECT_EQ(s.at(2, 0), (Px{64, 0, 191, 255}));

    // A transform through a crop and a composite still reaches the raster.
    const kv::Picture chain = p.cropped(QRectF(0, 0, 1, 1)).sourceOver(kv::Picture::withColor(kv::Color::black())).scaled(3, 3);
    // Scaled by 3, the cropped red pixel fills x 0 to 3 and black the rest. The centre of (1, 1)
    // maps to 1.5 / 3 = 0.5, exactly the source pixel's centre, so its red comes through
    // unblended.
    const Rendered c = render(chain, kv::PixelRect{0, 0, 6, 3});
    EXPECT_EQ(c.at(1, 1), R);
    EXPECT_EQ(c.at(4, 1), (Px{0, 0, 0, 255}));
    // A singular transform leaves nothing.
    EXPECT_TRUE(p.scaled(0, 1).extent().isEmpty());
}

TEST(PictureGeometry, InfiniteColourCroppedAndFractionalCrops)
{
    const kv::Picture white = kv::Picture::withColor(kv::Color::white());
    EXPECT_TRUE(white.isInfinite());
    EXPECT_TRUE(white.translated(5, 5).scaled(2, 2).isInfinite());
    const kv::Picture rect = white.cropped(QRectF(1, 1, 3, 2));
    EXPECT_FALSE(rect.isInfinite());
    EXPECT_EQ(rect.extent(), QRectF(1, 1, 3, 2));
    const Rendered out = render(rect, kv::PixelRect{0, 0, 5, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(out.at(x, y), (x >= 1 && x < 4 && y >= 1 && y < 3) ? W : T) << x << "," << y;
    // A crop edge through the middle of a pixel keeps half of it.
    const Rendered half = render(white.cropped(QRectF(0, 0, 1.5, 1)), kv::PixelRect{0, 0, 2, 1});
    // The crop covers x 1 to 1.5 of that pixel, so 255 x 0.5 rounds to 128 in all four channels,
    // alpha included, because the bytes are premultiplied.
    EXPECT_EQ(half.at(1, 0), (Px{128, 128, 128, 128}));
    // Crops nest by intersection; a crop around the whole picture changes nothing.
    EXPECT_EQ(rect.cropped(QRectF(0, 0, 2, 10)).extent(), QRectF(1, 1, 1, 2));
    const kv::Picture p = pattern(3, 3);
    EXPECT_TRUE(p.cropped(QRectF(-1, -1, 10, 10)).isSameAs(p));
    EXPECT_TRUE(p.cropped(QRectF(5, 5, 1, 1)).extent().isEmpty());
}

TEST(PictureCompositing, GoldenSourceOverSourceInDestinationOut)
{
    const kv::Picture halfRed = raster(1, 1, {Px{128, 0, 0, 128}});
    const kv::Picture blue = raster(2, 1, {B, B});
    const kv::Picture over = halfRed.sourceOver(blue);
    EXPECT_EQ(over.extent(), QRectF(0, 0, 2, 1));
    const Rendered o = render(over, kv::PixelRect{0, 0, 2, 1});
    // The source hides 128 / 255 of what lies below: blue keeps 255 - 128 = 127, and alpha adds up
    // to 128 + 127 = 255.
    EXPECT_EQ(o.at(0, 0), (Px{128, 0, 127, 255}));
    EXPECT_EQ(o.at(1, 0), B);  // the background stays where the source is absent

    const kv::Picture halfAlpha = raster(2, 1, {Px{0, 0, 0, 128}, T});
    // sourceIn multiplies the red by the other picture's alpha, so the result reaches no further
    // than the overlap of the two: 3 wide is cut to 2.
    const kv::Picture in = raster(3, 1, {R, R, R}).sourceIn(halfAlpha);
    EXPECT_EQ(in.extent(), QRectF(0, 0, 2, 1));
    const Rendered i = render(in, kv::PixelRect{0, 0, 3, 1});
    EXPECT_EQ(i.at(0, 0), (Px{128, 0, 0, 128}));
    EXPECT_EQ(i.at(1, 0), T);
    EXPECT_EQ(i.at(2, 0), T);

    const kv::Picture quarter = raster(1, 1, {Px{0, 0, 0, 64}});
    // The receiver erases from the argument: under the quarter alpha, blue keeps 255 - 64 = 191.
    // The extent is the argument's, since it stays whole where nothing erases it.
    const kv::Picture out = quarter.destinationOut(blue);
    EXPECT_EQ(out.extent(), blue.extent());
    const Rendered d = render(out, kv::PixelRect{0, 0, 2, 1});
    EXPECT_EQ(d.at(0, 0), (Px{0, 0, 191, 191}));
    EXPECT_EQ(d.at(1, 0), B);

    // A title over a frame keeps the frame where the title is transparent.
    const kv::Picture frame = pattern(4, 4);
    // The title's second pixel, at (2, 1), lies inside its extent yet is transparent, so the frame
    // must show there too.
    const kv::Picture title = raster(2, 1, {W, T}).translated(1, 1);
    const Rendered f = render(frame, kv::PixelRect{0, 0, 4, 4});
    const Rendered t = render(title.sourceOver(frame), kv::PixelRect{0, 0, 4, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(t.at(x, y), (x == 1 && y == 1) ? W : f.at(x, y));
}

TEST(PictureEvaluation, SameBytesOnOneThreadAndOnAll)
{
    // Blur and sharpen read neighbouring pixels, so a result that depended on how the area is
    // split among threads could show here. The comparison of the bytes allows no tolerance.
    const kv::Picture p = pattern(300, 200)
                              .scaled(1.7, 1.3)
                              .rotated(0.3)
                              .applyingFilter(QStringLiteral("CIGaussianBlur"), {{QStringLiteral("inputRadius"), 6.0}})
                              .applyingFilter(QStringLiteral("CISharpenLuminance"))
                              .sourceOver(kv::Picture::withColor(kv::Color::black()));
    const kv::PixelRect r{-50, 10, 320, 250};
    kv::setPictureThreadCount(1);
    const Rendered one = render(p, r);
    kv::setPictureThreadCount(0);
    const Rendered all = render(p, r);
    EXPECT_EQ(one.bytes, all.bytes);
    // Nested calls from inside a parallel body run inline.
    std::atomic<int> sum{0};
    // Whatever the split, the outer pieces add up to 64 and the inner ones to 10 for each of them,
    // hence 64 x 10 = 640. The sum is atomic because bodies may run on several threads.
    kv::parallelFor(64, 1, [&](int b, int e) {
        kv::parallelFor(10, 1, [&](int b2, int e2) { sum += (e - b) * (e2 - b2); });
    });
    EXPECT_EQ(sum.load(), 640);
}

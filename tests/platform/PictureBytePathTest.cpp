// The 8-bit evaluation (scale-and-move sampling, luminance sharpening) against the float
// evaluation of the same picture: every byte within one unit, for opaque and translucent
// sources, at the edges, and for widths that are not a multiple of the SIMD width.
#include "PictureSupport.h"

#include "platform/picture/PictureNodes.h"
#include "platform/picture/SampleRows.h"
#include "platform/picture/SharpenRows.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

using namespace picture_test;

namespace {

// A premultiplied picture with varied colours and, when asked, varied alpha (colour <= alpha).
kv::Picture translucentPattern(int w, int h, bool translucent)
{
    std::vector<Px> px;
    uint32_t s = 12345u;
    for (int i = 0; i < w * h; ++i) {
        s = s * 1664525u + 1013904223u;
        const int a = translucent ? int((s >> 4) & 255) : 255;
        px.push_back(Px{int((s >> 8) & 255) * a / 255, int((s >> 16) & 255) * a / 255, int((s >> 24) & 255) * a / 255, a});
    }
    return raster(w, h, px);
}

// The same picture forced onto the float path: laid over transparent black cropped off pixel
// edges (far away), which changes no pixel but has no byte path.
kv::Picture viaFloat(const kv::Picture &p)
{
    const kv::Picture clear = kv::Picture::withColor(kv::Color::clear()).cropped(QRectF(-1e5 + 0.5, -1e5, 2e5, 2e5));
    EXPECT_FALSE(clear.node()->rendersBytes());
    return p.sourceOver(clear);
}

struct Comparison {
    int maxDiff = 0;
    double differing = 0;  // fraction of bytes
};

Comparison compare(const kv::Picture &p, const kv::PixelRect &r)
{
    const Rendered bytes = render(p, r), floats = render(viaFloat(p), r);
    Comparison c;
    if (bytes.bytes.size() != floats.bytes.size() || bytes.bytes.empty()) {
        c.maxDiff = 1000;
        return c;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes.bytes.size(); ++i) {
        const int d = std::abs(int(bytes.bytes[i]) - int(floats.bytes[i]));
        c.maxDiff = std::max(c.maxDiff, d);
        n += d != 0;
    }
    c.differing = double(n) / double(bytes.bytes.size());
    return c;
}

} // namespace

TEST(PictureBytePath, ScaleAndMoveSamplingMatchesFloat)
{
    struct Case {
        double sx, sy, dx, dy;
        bool clamp;
    };
    const Case cases[] = {
        {0.9731, 0.9731, 3.37, -2.61, false},  // the zoom motion: a little below 1, fractional move
        {1.37, 1.37, -5.2, 4.9, false},         // enlarging
        {0.5, 0.5, 0.25, 0.75, false},          // halving
        {1.0, 1.0, 0.5, 0.3, false},            // a fractional move only
        {0.8, 1.25, 1.1, -0.4, false},          // different scales across and down
        {-1.1, 0.9, 60.0, 2.0, false},          // mirrored
        {0.9731, 0.9731, 3.37, -2.61, true},    // edges repeated (clamped extent)
        {1.37, 0.7, -5.2, 4.9, true},
    };
    for (bool translucent : {false, true}) {
        const kv::Picture src = translucentPattern(53, 31, translucent);
        for (const Case &c : cases) {
            const kv::Picture base = c.clamp ? src.clampedToExtent() : src;
            const kv::Picture p = base.scaled(c.sx, c.sy).translated(c.dx, c.dy);
            ASSERT_TRUE(p.node()->rendersBytes());
            // Past every edge, and widths of 1 to 3 beyond a multiple of four.
            for (const kv::PixelRect r : {kv::PixelRect{-7, -6, 81, 52}, kv::PixelRect{2, 3, 5, 7}, kv::PixelRect{-3, 0, 42, 3}}) {
                const Comparison cmp = compare(p, r);
                EXPECT_LE(cmp.maxDiff, 1) << c.sx << " " << c.sy << " clamp " << c.clamp << " translucent " << translucent;
                EXPECT_LT(cmp.differing, 0.05) << c.sx << " " << c.sy << " clamp " << c.clamp;
            }
        }
    }
}

// Edges repeated on bytes give exactly what the float path gives: around the whole picture
// (drawn in place, then its edges copied outwards), over part of it, and beside it.
TEST(PictureBytePath, RepeatedEdgesMatchFloat)
{
    const kv::Picture black = kv::Picture::withColor(kv::Color::black());
    for (bool translucent : {false, true}) {
        // A frame as the motions make it: a photo over black, cropped, then its edges repeated.
        const kv::Picture frame = translucentPattern(25, 19, translucent).translated(2, -3).sourceOver(black);
        const kv::Picture p = frame.cropped(QRectF(3, -2, 23, 17)).clampedToExtent();
        ASSERT_TRUE(p.node()->rendersBytes());
        for (const kv::PixelRect r : {kv::PixelRect{-5, -9, 35, 30}, kv::PixelRect{3, -2, 23, 17}, kv::PixelRect{10, 4, 30, 20},
                                      kv::PixelRect{-8, -6, 6, 5}, kv::PixelRect{30, 0, 4, 40}}) {
            const Comparison cmp = compare(p, r);
            EXPECT_EQ(cmp.maxDiff, 0) << r.x << "," << r.y << " " << r.width << "x" << r.height << " translucent " << translucent;
        }
    }
}

TEST(PictureBytePath, SamplingKeepsWholePixelsAndFlatColours)
{
    // Scale 1 on whole pixels gives the source bytes back, and a flat colour stays flat
    // whatever the weights (the two weights of a mix add up to exactly one).
    std::vector<Px> px;
    for (int i = 0; i < 19 * 9; ++i)
        px.push_back(Px{(i * 37) % 200, (i * 11) % 200, 200, 200 + i % 56});
    const Rendered r = render(raster(19, 9, px).translated(4, -2), kv::PixelRect{4, -2, 19, 9});
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 19; ++x)
            EXPECT_EQ(r.at(x + 4, y - 2), px[std::size_t((8 - y) * 19 + x)]) << x << "," << y;
    const std::vector<Px> flat(std::size_t(40 * 30), Px{77, 140, 201, 255});
    const Rendered s = render(raster(40, 30, flat).scaled(0.913, 1.171).translated(0.37, 0.61), kv::PixelRect{2, 2, 30, 25});
    for (int y = 2; y < 27; ++y)
        for (int x = 2; x < 32; ++x)
            EXPECT_EQ(s.at(x, y), (Px{77, 140, 201, 255})) << x << "," << y;
}

TEST(PictureBytePath, LuminanceSharpenMatchesFloat)
{
    struct Case {
        double sharpness, radius;
    };
    // Small kernels and moderate sharpness take the fixed-point path; the others the float one.
    const Case cases[] = {{0.4, 1.69}, {-0.7, 1.69}, {2.0, 0.5}, {3.9, 1.2}, {0.4, 3.0}, {6.0, 1.69}};
    const kv::Picture black = kv::Picture::withColor(kv::Color::black());
    for (bool translucent : {false, true}) {
        // On whole pixels, so that both evaluations sharpen the same input bytes.
        const kv::Picture photo = translucentPattern(61, 37, translucent).translated(2, -1);
        for (const Case &c : cases) {
            const QVariantMap params{{QStringLiteral("inputSharpness"), c.sharpness},
                                     {QStringLiteral("inputRadius"), c.radius}};
            for (const kv::Picture &in : {photo, photo.sourceOver(black).cropped(QRectF(0, 0, 59, 35))}) {
                const kv::Picture p = in.applyingFilter(QStringLiteral("CISharpenLuminance"), params);
                ASSERT_TRUE(p.node()->rendersBytes());
                for (const kv::PixelRect r : {kv::PixelRect{-4, -3, 69, 43}, kv::PixelRect{10, 5, 13, 9}}) {
                    const Comparison cmp = compare(p, r);
                    EXPECT_LE(cmp.maxDiff, 1) << c.sharpness << " " << c.radius << " translucent " << translucent;
                    EXPECT_LT(cmp.differing, 0.05) << c.sharpness << " " << c.radius << " translucent " << translucent;
                }
            }
        }
    }

    // The motion renderer's frame: a photo moved and scaled by a fraction, over black, then
    // sharpened by 0.4. Its input bytes are themselves rounded, which the sharpening passes on.
    const kv::Picture frame = translucentPattern(70, 40, false)
                                  .scaled(0.97, 0.97)
                                  .translated(1.3, 0.6)
                                  .sourceOver(black)
                                  .cropped(QRectF(0, 0, 64, 36))
                                  .applyingFilter(QStringLiteral("CISharpenLuminance"), {{QStringLiteral("inputSharpness"), 0.4}});
    EXPECT_LE(compare(frame, kv::PixelRect{0, 0, 64, 36}).maxDiff, 1);
}

TEST(PictureBytePath, PictureOverPictureMatchesFloat)
{
    const kv::Picture black = kv::Picture::withColor(kv::Color::black());
    const kv::Picture opaque = translucentPattern(50, 30, false);
    const kv::Picture translucent = translucentPattern(47, 29, true);
    // A title-like source: translucent, smaller than the background and partly outside it.
    const kv::Picture title = translucentPattern(23, 11, true).translated(31, -3);
    const kv::Picture sharpened = opaque.scaled(0.97, 0.97).translated(1.3, 0.6).sourceOver(black).cropped(QRectF(0, 0, 45, 27))
                                      .applyingFilter(QStringLiteral("CISharpenLuminance"), {{QStringLiteral("inputSharpness"), 0.4}});
    struct Case {
        const char *name;
        kv::Picture picture;
        bool wholeInputs;  // both sides are whole bytes in either evaluation
    };
    // The sharpened frame's bytes are themselves rounded (as in the sharpening test above), so
    // there only the largest difference is bounded.
    const Case cases[] = {
        {"translucent over opaque", translucent.translated(2, 1).sourceOver(opaque), true},
        {"translucent over translucent", title.sourceOver(translucent), true},
        {"opaque over translucent", opaque.translated(20, 9).sourceOver(translucent), true},
        {"title over a sharpened motion frame", title.sourceOver(sharpened), false},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.picture.node()->rendersBytes()) << c.name;
        for (const kv::PixelRect r : {kv::PixelRect{-4, -5, 61, 41}, kv::PixelRect{29, 2, 13, 7}}) {
            const Comparison cmp = compare(c.picture, r);
            EXPECT_LE(cmp.maxDiff, 1) << c.name;
            if (c.wholeInputs) {
                EXPECT_LT(cmp.differing, 0.01) << c.name;
            }
        }
    }
}

// The sharpening's row kernels give the same values 16 at a time (AVX2) as 8 at a time, for
// row lengths around the SIMD widths, every kernel size, both signs of sharpness and pixels
// whose colour is above their alpha.
TEST(PictureBytePath, SharpenRowKernelsAgreeAtBothWidths)
{
    namespace rows = kv::picture_detail::sharpen_rows;
    if (!rows::wideAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";
    uint32_t seed = 777u;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (const int n : {1, 7, 8, 9, 15, 16, 17, 31, 33, 47, 64, 130}) {
        std::vector<uchar> px(std::size_t(n) * 4);
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = uchar(next());
        const int n8 = (n + 7) & ~7, padded = n8 + 8 + 16;
        std::vector<std::uint16_t> l8(std::size_t(padded), 0), l16(std::size_t(padded), 0);
        rows::lumaRow(px.data(), l8.data(), n, false);
        rows::lumaRow(px.data(), l16.data(), n, true);
        ASSERT_EQ(l8, l16) << n;
        for (std::size_t i = std::size_t(n); i < l8.size(); ++i)
            l8[i] = l16[i] = std::uint16_t(next() % 32641);  // neighbours read by the blur
        for (int m = 1; m <= 4; ++m) {
            const std::uint16_t weights[] = {std::uint16_t(next()), std::uint16_t(next()), std::uint16_t(next()),
                                             std::uint16_t(next()), std::uint16_t(next())};
            const std::uint16_t *taps[9];
            for (int t = 0; t <= 2 * m; ++t)
                taps[t] = l8.data() + t;
            std::vector<std::uint16_t> b8(static_cast<std::size_t>(n8)), b16(b8);
            rows::blur(taps, weights, m, b8.data(), n8, false);
            rows::blur(taps, weights, m, b16.data(), n8, true);
            ASSERT_EQ(b8, b16) << n << " m " << m;
            for (const int k : {3277, -5734, 31949}) {
                std::vector<uchar> d8(px.size()), d16(px.size());
                rows::sharpenRow(l8.data(), b8.data(), k, px.data(), d8.data(), n, false);
                rows::sharpenRow(l8.data(), b8.data(), k, px.data(), d16.data(), n, true);
                ASSERT_EQ(d8, d16) << n << " m " << m << " k " << k;
            }
        }
    }
}

// The sampling's row kernels give the same values 8 pixels at a time (AVX2) as 4 at a time, for
// row lengths around the SIMD widths, weights from none to all on either side (and summing to
// one as the sampler makes them), and columns that read neighbours, repeats and jumps.
TEST(PictureBytePath, SampleRowKernelsAgreeAtBothWidths)
{
    namespace rows = kv::picture_detail::sample_rows;
    if (!rows::wideAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";
    uint32_t seed = 4242u;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    const std::pair<std::uint16_t, std::uint16_t> weights[] = {{65535, 0}, {0, 65535}, {32768, 32768}, {1, 65535},
                                                              {40000, 25536}, {12345, 0}};
    for (const int n : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 129}) {
        std::vector<uchar> row0(std::size_t(n) * 4), row1(row0.size());
        for (std::size_t i = 0; i < row0.size(); ++i) {
            row0[i] = uchar(next());
            row1[i] = uchar(next());
        }
        const std::size_t entries = std::size_t(n + 1) / 2 + 2;
        for (const auto &[w0, w1] : weights) {
            std::vector<rows::v8u16> m4(entries, rows::v8u16{}), m8(m4);
            rows::mixRows(row0.data(), row1.data(), n, w0, w1, m4.data(), false);
            rows::mixRows(row0.data(), row1.data(), n, w0, w1, m8.data(), true);
            for (std::size_t e = 0; e < entries; ++e)
                for (int q = 0; q < 8; ++q)
                    ASSERT_EQ(m4[e][q], m8[e][q]) << n << " entry " << e << " weights " << w0 << " " << w1;
        }
        // Columns over a row mix of n pixels (and the zero pixel after it), as the sampler
        // reads it: each output pixel mixes pixels i and i + 1, i in 0..n - 1.
        std::vector<rows::v8u16> mix(entries, rows::v8u16{});
        rows::mixRows(row0.data(), row1.data(), n, 30000, 35536, mix.data(), false);
        const auto *v = reinterpret_cast<const std::uint16_t *>(mix.data());
        for (const int outN : {1, 4, 7, 8, 12, 13, 40}) {
            std::vector<rows::ColumnPair> cols(std::size_t(outN + 3) / 4 * 2);
            for (std::size_t p = 0; p < cols.size(); ++p) {
                for (int h = 0; h < 2; ++h) {
                    const std::uint16_t w1 = std::uint16_t(next() % 65536);
                    const std::uint16_t w0 = w1 == 0 ? std::uint16_t(next() % 65536) : std::uint16_t(65536 - w1);
                    cols[p].i[h] = std::int32_t(next() % std::uint32_t(n));
                    for (int q = 0; q < 4; ++q) {
                        cols[p].w0[4 * h + q] = w0;
                        cols[p].w1[4 * h + q] = w1;
                    }
                }
            }
            std::vector<uchar> o4(std::size_t(outN) * 4), o8(o4.size());
            rows::mixColumns(v, cols.data(), outN, o4.data(), false);
            rows::mixColumns(v, cols.data(), outN, o8.data(), true);
            ASSERT_EQ(o4, o8) << n << " columns " << outN;
        }
    }
}

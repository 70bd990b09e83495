// The blurred, tinted shadow of a shape: three box passes over its alpha within a box, against
// a plain evaluation of the same passes, for boxes wider than one strip of columns, boxes partly
// outside the buffer and blurs wider than the box.
#include "platform/composition/CompositionRaster.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Window means of one line, outside the line counting as 0, rounded as the blur rounds.
std::vector<uint32_t> boxMeans(const std::vector<uint32_t> &line, int radius)
{
    const uint32_t mul = (1u << 24) / uint32_t(2 * radius + 1);
    std::vector<uint32_t> out(line.size());
    for (int k = 0; k < int(line.size()); ++k) {
        uint32_t sum = 0;
        for (int t = k - radius; t <= k + radius; ++t)
            if (t >= 0 && t < int(line.size())) sum += line[size_t(t)];
        out[size_t(k)] = (sum * mul + (1u << 23)) >> 24;
    }
    return out;
}

// The tint colour scaled by alpha al (1..255) in 1/256 steps of al + 1, per channel.
uint32_t tinted(uint32_t tint, uint32_t al)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((tint >> shift) & 255u) * (al + 1)) >> 8) << shift;
    return out;
}

kv::CompositionRasterBuffer shape(int w, int h)
{
    kv::CompositionRasterBuffer b(w, h);
    uint32_t s = 777u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            // Letters of a sort: solid bars and a few scattered translucent pixels.
            const uint32_t a = (x / 7 + y / 5) % 3 == 0 ? 255u : ((s >> 24) < 40 ? (s >> 16) & 255u : 0u);
            b.row(y)[x] = a << 24 | a << 16 | a << 8 | a;
        }
    return b;
}

} // namespace

TEST(CompositionShadowBlur, MatchesThreePlainBoxPasses)
{
    struct Case {
        int w, h;
        kv::RasterBox box;
        double sigma;
    };
    const Case cases[] = {
        {150, 40, {3, 2, 147, 37}, 3.7},     // wider than two strips of columns
        {90, 120, {-10, -4, 95, 130}, 1.0},  // partly outside the buffer, taller than wide
        {60, 30, {5, 5, 40, 25}, 12.0},      // a window wider than the box
        {70, 20, {0, 0, 70, 20}, 0.2},       // too small to blur: only tinted
    };
    const uint32_t tint = 0x80402010u;  // premultiplied, half opaque
    for (const Case &c : cases) {
        kv::CompositionRasterBuffer buf = shape(c.w, c.h);
        const kv::CompositionRasterBuffer before = buf;
        kv::blurTintedAlpha(buf, c.box, c.sigma, tint);

        const kv::RasterBox box = c.box.intersected(kv::RasterBox{0, 0, c.w, c.h});
        const int w = box.x1 - box.x0, h = box.y1 - box.y0;
        std::vector<uint32_t> a(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) a[size_t(y * w + x)] = before.row(box.y0 + y)[box.x0 + x] >> 24;
        if (c.sigma > 0.3) {
            const int radius = std::max(1, int(std::lround((std::sqrt(4.0 * c.sigma * c.sigma + 1.0) - 1.0) / 2.0)));
            for (int pass = 0; pass < 3; ++pass) {
                for (int y = 0; y < h; ++y) {
                    const std::vector<uint32_t> m = boxMeans(std::vector<uint32_t>(a.begin() + y * w, a.begin() + (y + 1) * w), radius);
                    std::copy(m.begin(), m.end(), a.begin() + y * w);
                }
                for (int x = 0; x < w; ++x) {
                    std::vector<uint32_t> column(static_cast<size_t>(h));
                    for (int y = 0; y < h; ++y) column[size_t(y)] = a[size_t(y * w + x)];
                    const std::vector<uint32_t> m = boxMeans(column, radius);
                    for (int y = 0; y < h; ++y) a[size_t(y * w + x)] = m[size_t(y)];
                }
            }
        }
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool inside = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
                const uint32_t al = inside ? a[size_t((y - box.y0) * w + (x - box.x0))] : 0;
                const uint32_t want = !inside ? before.row(y)[x] : al ? tinted(tint, al) : 0u;
                wrong += buf.row(y)[x] != want;
            }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " sigma " << c.sigma;
    }
}

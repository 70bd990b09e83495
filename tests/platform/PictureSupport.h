// Small helpers for the picture layer's tests: tiny rasters and pixel reads in y-up terms.
#pragma once

#include "platform/picture/Picture.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <vector>

namespace picture_test {

// The test compositions, in the source tree (the test main sets KORVANE_SOURCE_DIR).
inline QString compositionsDir()
{
    return qEnvironmentVariable("KORVANE_SOURCE_DIR") + QStringLiteral("/tests/platform/compositions");
}

// The largest difference of any byte of two 32-bit images of one size.
inline int largestByteDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; ++x) most = std::max(most, std::abs(int(p[x]) - int(q[x])));
    }
    return most;
}

using Px = std::array<int, 4>;  // premultiplied RGBA bytes

// A raster given top row first (as rasters are stored), premultiplied RGBA.
inline kv::Picture raster(int w, int h, const std::vector<Px> &topRowFirst,
                          kv::AlphaMode alpha = kv::AlphaMode::Premultiplied)
{
    QByteArray bytes(w * h * 4, 0);
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 4; ++c)
            bytes[i * 4 + c] = char(topRowFirst[std::size_t(i)][std::size_t(c)]);
    return kv::Picture::fromPixels(bytes, w, h, w * 4, kv::PixelLayout::RGBA, alpha);
}

// A rendered rectangle with pixel access by y-up coordinates.
struct Rendered {
    kv::PixelRect rect;
    std::vector<uint8_t> bytes;

    Px at(int x, int y) const
    {
        const int row = kv::rasterRow(y - rect.y, rect.height);
        const std::size_t i = (std::size_t(row) * std::size_t(rect.width) + std::size_t(x - rect.x)) * 4;
        return Px{bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
    }
};

inline Rendered render(const kv::Picture &p, const kv::PixelRect &r)
{
    Rendered out{r, std::vector<uint8_t>(std::size_t(r.width) * std::size_t(r.height) * 4, 0xAB)};
    if (!p.render(r, out.bytes.data(), r.width * 4))
        out.bytes.clear();
    return out;
}

// A deterministic opaque test picture of w x h with varied colours.
inline kv::Picture pattern(int w, int h, int seed = 1)
{
    std::vector<Px> px;
    px.reserve(std::size_t(w) * std::size_t(h));
    uint32_t s = uint32_t(seed) * 2654435761u;
    for (int i = 0; i < w * h; ++i) {
        s = s * 1664525u + 1013904223u;
        px.push_back(Px{int((s >> 8) & 255), int((s >> 16) & 255), int((s >> 24) & 255), 255});
    }
    return raster(w, h, px);
}

} // namespace picture_test

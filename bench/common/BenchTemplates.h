// Helpers shared by the template benchmarks: render requests for RenderController's factories
// and reading a frame's pixels out, as an encoder or the player's display would.
#pragma once

#include "platform/picture/RasterBoundary.h"
#include "timeline/render/RenderController.h"

#include <QSize>

#include <vector>

namespace bench {

// The buffer the last consumed frame was read into (premultiplied RGBA, row length 4 x width).
inline std::vector<uchar> &framePixels()
{
    static std::vector<uchar> pixels;
    return pixels;
}

// Reads the frame's pixels into framePixels().
inline void consume(const kv::Picture &frame, const QSize &size)
{
    std::vector<uchar> &pixels = framePixels();
    pixels.resize(size_t(size.width()) * size.height() * 4);
    frame.render(kv::PixelRect{0, 0, size.width(), size.height()}, pixels.data(), qsizetype(size.width()) * 4);
}

// A render request for the template `name` of the given type at `size`.
inline RenderInfoDic request(int type, const QString &name, const QSize &size)
{
    RenderInfoDic r = makeRenderInfoDic(quartzTypeString(type), name);
    r.insert(TemplateKeys::RenderingWidth, double(size.width()));
    r.insert(TemplateKeys::RenderingHeight, double(size.height()));
    return r;
}

} // namespace bench

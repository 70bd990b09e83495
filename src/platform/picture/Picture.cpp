/*
 * Builds picture graphs and evaluates them into RGBA bytes. The geometry and compositing methods
 * wrap the current node in a new one, and applyingFilter() hands the picture to a Filter object
 * for the same purpose. Input that fails a check gives the null picture, which then passes through
 * the rest of a call chain because later steps test node_ first. render() prepares the graph once
 * for the whole rectangle, then splits it into horizontal bands filled in parallel, either
 * directly as bytes or through a float buffer.
 */
#include "platform/picture/Picture.h"

#include "platform/picture/Filter.h"
#include "platform/picture/PictureNodes.h"
#include "platform/picture/PictureThreads.h"

#include <QtDebug>

#include <algorithm>
#include <cstring>

namespace kv {

using namespace picture_detail;

Picture::Picture() = default;

Picture::Picture(std::shared_ptr<const picture_detail::Node> node) : node_(std::move(node)) {}

QRectF Picture::extent() const
{
    return node_ ? node_->extent : QRectF();
}

bool Picture::isInfinite() const
{
    return node_ && isInfiniteRect(node_->extent);
}

Picture Picture::fromPixels(std::shared_ptr<const void> owner, const uchar *pixels, int width,
                            int height, qsizetype bytesPerRow, PixelLayout layout, AlphaMode alpha)
{
    // The product is taken in qsizetype so that a very large width cannot overflow int.
    if (!pixels || width <= 0 || height <= 0 || bytesPerRow < qsizetype(width) * 4)
        return Picture();
    RasterSource s;
    s.owner = std::move(owner);
    s.pixels = pixels;
    s.width = width;
    s.height = height;
    s.bytesPerRow = bytesPerRow;
    s.layout = layout;
    s.alpha = alpha;
    return Picture(makeRaster(s));
}

Picture Picture::fromPixels(const QByteArray &pixels, int width, int height, qsizetype bytesPerRow,
                            PixelLayout layout, AlphaMode alpha)
{
    // The last row needs only its pixels, not the full stride: 10 x 3 pixels with rows 64 bytes
    // apart need 64 * 2 + 40 = 168 bytes, not 192.
    if (width <= 0 || height <= 0 || bytesPerRow < qsizetype(width) * 4
        || pixels.size() < bytesPerRow * (height - 1) + qsizetype(width) * 4)
        return Picture();
    // The held QByteArray shares the caller's data, and constData() does not detach it, so the
    // pointer stays valid for as long as the node keeps the holder.
    auto holder = std::make_shared<const QByteArray>(pixels);
    const uchar *data = reinterpret_cast<const uchar *>(holder->constData());
    return fromPixels(holder, data, width, height, bytesPerRow, layout, alpha);
}

Picture Picture::fromPixelsCopy(const uchar *pixels, int width, int height, qsizetype bytesPerRow,
                                PixelLayout layout, AlphaMode alpha)
{
    if (!pixels || width <= 0 || height <= 0 || bytesPerRow < qsizetype(width) * 4)
        return Picture();
    const qsizetype row = qsizetype(width) * 4;
    // Rows are packed without the source's padding. The buffer can start uninitialized because the
    // loop writes every byte of it.
    QByteArray copy(row * height, Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        std::memcpy(copy.data() + row * y, pixels + bytesPerRow * y, std::size_t(row));
    return fromPixels(copy, width, height, row, layout, alpha);
}

Picture Picture::withColor(const Color &color)
{
    return Picture(makeConstant(color));
}

Picture Picture::emptyInfinite()
{
    return Picture(makeEmpty(infiniteRect()));
}

Picture Picture::empty()
{
    return Picture(makeEmpty(QRectF()));
}

Picture Picture::transformed(const QTransform &t) const
{
    if (!node_)
        return Picture();
    return Picture(makeTransform(node_, t));
}

Picture Picture::translated(double dx, double dy) const
{
    return transformed(QTransform::fromTranslate(dx, dy));
}

Picture Picture::scaled(double sx, double sy) const
{
    return transformed(QTransform::fromScale(sx, sy));
}

Picture Picture::rotated(double radians) const
{
    // Counter-clockwise in y-up coordinates: (x, y) -> (x cos - y sin, x sin + y cos).
    const double c = std::cos(radians), s = std::sin(radians);
    // QTransform multiplies row vectors, so the sine in the first row feeds y'. A quarter turn (c
    // = 0, s = 1) takes (1, 0) to (0, 1).
    return transformed(QTransform(c, s, -s, c, 0, 0));
}

Picture Picture::cropped(const QRectF &rect) const
{
    if (!node_)
        return Picture();
    return Picture(makeCrop(node_, rect));
}

Picture Picture::clampedToExtent() const
{
    if (!node_)
        return Picture();
    return Picture(makeClamp(node_));
}

Picture Picture::sourceOver(const Picture &background) const
{
    // A null background gives the null picture too, not this picture alone; pass empty() for a
    // background that adds nothing.
    if (!node_ || !background.node_)
        return Picture();
    return Picture(makeComposite(CompositeMode::SourceOver, node_, background.node_));
}

Picture Picture::sourceIn(const Picture &background) const
{
    if (!node_ || !background.node_)
        return Picture();
    return Picture(makeComposite(CompositeMode::SourceIn, node_, background.node_));
}

Picture Picture::destinationOut(const Picture &background) const
{
    if (!node_ || !background.node_)
        return Picture();
    return Picture(makeComposite(CompositeMode::DestinationOut, node_, background.node_));
}

Picture Picture::applyingFilter(const QString &name, const QVariantMap &parameters) const
{
    if (!node_)
        return Picture();
    auto filter = Filter::withName(name);
    if (!filter)
        return Picture();
    filter->setInputImage(*this);
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        filter->setValue(it.value(), it.key());
    return filter->outputImage();
}

bool Picture::render(const PixelRect &rect, uchar *dst, qsizetype bytesPerRow) const
{
    // An empty std::function tests false, so the bands skip the call-back.
    return render(rect, dst, bytesPerRow, RowsDone());
}

bool Picture::render(const PixelRect &rect, uchar *dst, qsizetype bytesPerRow, const RowsDone &rowsDone) const
{
    if (!node_ || !dst || rect.isEmpty() || bytesPerRow < qsizetype(rect.width) * 4)
        return false;
    EvalContext ctx;
    // Must come before the bands start: a blur computes its whole result here and the bands copy
    // from it. Without this, each band would run the blur again for its own rows.
    prepareNode(node_, rect, ctx);
    if (node_->rendersBytes()) {
        // Straight into dst. Nodes stream through a band in cache-sized pieces, so bands can be
        // tall: two per thread (for balance), which keeps the rows that neighbourhood kernels
        // read around each band few.
        const int threads = pictureThreadCount();
        // For 1080 rows and 4 threads this gives 1087 / 8 = 135, made even as 136. That makes 8
        // bands, the last with the remaining 128 rows. The upper limit is even, so rounding never
        // exceeds 256.
        int band = std::clamp((rect.height + 2 * threads - 1) / (2 * threads), 32, 256);
        band += band % 2; // whole pairs of rows for a caller that converts them to YUV 4:2:0
        const int count = (rect.height + band - 1) / band;
        const bool clampColor = node_->bytesMayExceedAlpha();
        parallelFor(count, 1, [&](int begin, int end) {
            for (int b = begin; b < end; ++b) {
                const int y0 = rect.y + b * band;
                const PixelRect r{rect.x, y0, rect.width, std::min(band, rect.top() - y0)};
                // Picture rows go up while raster rows go down, so the view starts at the raster
                // row of y0 and has a negative stride. With rect.y = 0 and height 100, y = 0 is
                // raster row 99 and y = 1 is row 98.
                const ByteView view{r, dst + std::ptrdiff_t(rect.top() - 1 - y0) * bytesPerRow, -std::ptrdiff_t(bytesPerRow)};
                renderBytesInto(node_, view, ctx);
                // Has to precede rowsDone, which promises finished rows.
                if (clampColor)
                    clampColorToAlpha(view);
                // The band's highest y is its first raster row: in a 1080-row rect from y = 0, the
                // band covering y 0 to 136 reports first = 944.
                if (rowsDone)
                    rowsDone(rect.top() - r.top(), r.height);
            }
        });
        return true;
    }
    constexpr int kBand = 32;
    const int bands = (rect.height + kBand - 1) / kBand;
    parallelFor(bands, 1, [&](int begin, int end) {
        // One buffer serves all bands of this call. Its own rect is that of the lowest band, so
        // each band gets a View with its own rect over the same storage; a short last band uses
        // only part of it.
        Buffer buffer(PixelRect{rect.x, rect.y, rect.width, kBand});
        for (int b = begin; b < end; ++b) {
            const int y0 = rect.y + b * kBand;
            const PixelRect band{rect.x, y0, rect.width, std::min(kBand, rect.top() - y0)};
            const View view{band, buffer.data(), rect.width};
            renderInto(node_, view, ctx);
            // The band's top row is raster row rect.top() - band.top() of the output.
            storeRGBA8(view, dst + std::ptrdiff_t(rect.top() - band.top()) * bytesPerRow, bytesPerRow);
            if (rowsDone)
                rowsDone(rect.top() - band.top(), band.height);
        }
    });
    return true;
}

} // namespace kv

/*
 * Draws colours, pictures, images and text into a block of 32-bit pixels held in memory. Each
 * drawing call maps its user-space area through the current transform, cuts it down to whole
 * pixels inside the clip and the surface, renders the source into a temporary buffer of that size
 * and hands it to compositeRendered() for blending. Image and text calls reach that path through
 * drawPicture(). Transform, clip and fill colour form one state value that save and restore push
 * and pop. The clip is held in device space, so later transform changes do not move it.
 */
#include "platform/picture/BitmapContext.h"

#include "platform/picture/RasterBoundary.h"
#include "platform/picture/TextRaster.h"

#include <QtDebug>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kv {

namespace {

// At four bytes a pixel this limits a surface to 1 GiB.
constexpr qint64 kMaxPixels = qint64(1) << 28;

// Pixels whose centres lie inside the device rectangle.
PixelRect pixelsInside(const QRectF &r)
{
    // Written as negated comparisons so that a NaN size is refused along with zero and negative
    // ones.
    if (!(r.width() > 0) || !(r.height() > 0))
        return PixelRect{};
    // Clamping to 2^29 keeps the conversion to int defined for huge edges, and the difference of
    // two clamped edges still fits an int.
    const double lim = 536870912.0;
    auto c = [&](double v) { return std::clamp(v, -lim, lim); };
    // Pixel i has its centre at i + 0.5, so ceil(v - 0.5) is the first pixel whose centre is at or
    // past v. A span from 0.6 to 1.6 gives x0 = 1 and x1 = 2, which is pixel 1 alone. The far edge
    // is exclusive, so two rectangles meeting at 2.5 share no pixel and leave no gap.
    const int x0 = int(std::ceil(c(r.x()) - 0.5)), x1 = int(std::ceil(c(r.x() + r.width()) - 0.5));
    const int y0 = int(std::ceil(c(r.y()) - 0.5)), y1 = int(std::ceil(c(r.y() + r.height()) - 0.5));
    if (x1 <= x0 || y1 <= y0)
        return PixelRect{};
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

} // namespace

// Does no size checks of its own; create() must have passed the size first. The vector starts as
// zeros, which is not yet opaque black for RGBX, hence the call to clear().
BitmapContext::BitmapContext(int width, int height, Format format)
    : width_(width), height_(height), format_(format),
      pixels_(std::size_t(width) * std::size_t(height) * 4)
{
    state_.clip = QRectF(0, 0, width, height);
    clear();
}

std::shared_ptr<BitmapContext> BitmapContext::create(int width, int height, Format format)
{
    if (width <= 0 || height <= 0 || qint64(width) * qint64(height) > kMaxPixels) {
        qWarning("BitmapContext: refused size %dx%d", width, height);
        return nullptr;
    }
    return std::shared_ptr<BitmapContext>(new BitmapContext(width, height, format));
}

void BitmapContext::clear()
{
    if (format_ == Format::RGBA) {
        std::fill(pixels_.begin(), pixels_.end(), uchar(0));
        return;
    }
    // Whole pixels at a time, which the compiler turns into wide stores.
    constexpr std::uint32_t black = std::endian::native == std::endian::little ? 0xff000000u : 0x000000ffu;
    // The constant is picked by byte order so that memory holds 0, 0, 0, 255 for each pixel either
    // way.
    uchar *d = pixels_.data();
    for (std::size_t i = 0; i < pixels_.size(); i += 4)
        std::memcpy(d + i, &black, 4);
}

void BitmapContext::saveGState()
{
    saved_.push_back(state_);
}

// This is also how a clip becomes larger again, since clipToRect() can only shrink it.
void BitmapContext::restoreGState()
{
    if (saved_.empty())
        return;
    state_ = saved_.back();
    saved_.pop_back();
}

void BitmapContext::translateCTM(double dx, double dy)
{
    concatCTM(QTransform::fromTranslate(dx, dy));
}

void BitmapContext::scaleCTM(double sx, double sy)
{
    concatCTM(QTransform::fromScale(sx, sy));
}

void BitmapContext::rotateCTM(double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    concatCTM(QTransform(c, s, -s, c, 0, 0));
}

void BitmapContext::concatCTM(const QTransform &t)
{
    // QTransform maps row vectors, so the left factor acts first. After translating by 10 and then
    // scaling by 2, x = 1 goes to 2 and then 12; the reverse product would give 22.
    state_.ctm = t * state_.ctm;
}

QTransform BitmapContext::ctm() const
{
    return state_.ctm;
}

void BitmapContext::clipToRect(const QRectF &rect)
{
    const QRectF device = state_.ctm.mapRect(rect.normalized());
    const QRectF clip = state_.clip.intersected(device);
    // A clip with no area is stored as the null rectangle. Intersecting that with anything stays
    // null, so nothing is drawn until an earlier state is restored.
    state_.clip = clip.isValid() ? clip : QRectF();
}

QRectF BitmapContext::clipRect() const
{
    return state_.clip;
}

void BitmapContext::setFillColor(const Color &color)
{
    state_.fill = color;
}

void BitmapContext::fillRect(const QRectF &rect, CompositeOp op)
{
    // The crop is made in user space before the transform, while the pixel area below is the
    // device bounding box, which is larger than the shape when the transform rotates.
    const Picture fill = Picture::withColor(state_.fill).cropped(rect.normalized()).transformed(state_.ctm);
    const PixelRect area = pixelsInside(state_.ctm.mapRect(rect.normalized()).intersected(state_.clip))
                               .intersected(bounds());
    if (area.isEmpty())
        return;
    std::vector<uchar> src(std::size_t(area.width) * std::size_t(area.height) * 4);
    if (!fill.render(area, src.data(), qsizetype(area.width) * 4))
        return;
    compositeRendered(area, src.data(), qsizetype(area.width) * 4, op, 1.0);
}

void BitmapContext::drawPicture(const Picture &picture, const QRectF &dest0, const QRectF &from0,
                                CompositeOp op, double opacity)
{
    if (picture.isNull())
        return;
    const QRectF dest = dest0.normalized();
    if (!(dest.width() > 0) || !(dest.height() > 0))
        return;
    Picture placed;
    // An infinite picture has no finite size to scale from, so it is cut to the destination
    // without stretching.
    if (from0.isNull() && picture.isInfinite()) {
        placed = picture.cropped(dest);
    } else {
        const QRectF from = from0.isNull() ? picture.extent() : from0.normalized();
        if (!(from.width() > 0) || !(from.height() > 0) || isInfiniteRect(from))
            return;
        // Moves the source corner to the origin, scales, then moves to the destination. From (10,
        // 20, 100, 50) into (0, 0, 200, 200), the point (60, 45) becomes (50, 25) and then (100,
        // 100).
        const QTransform map = QTransform::fromTranslate(-from.x(), -from.y())
            * QTransform::fromScale(dest.width() / from.width(), dest.height() / from.height())
            * QTransform::fromTranslate(dest.x(), dest.y());
        // Stretched drawing repeats the edge pixels rather than blending them with
        // transparency, then keeps exactly the destination rectangle.
        placed = picture.cropped(from).clampedToExtent().transformed(map).cropped(dest);
    }
    placed = placed.transformed(state_.ctm);
    QRectF area = state_.clip;
    // These two operators change the destination even where the source is transparent, so the area
    // must not shrink to the picture's extent as it may for the others.
    if (op == CompositeOp::Copy || op == CompositeOp::SourceIn)
        area = area.intersected(state_.ctm.mapRect(dest));  // the whole drawn area is replaced
    else if (!placed.isInfinite())
        area = area.intersected(placed.extent());
    // Replacing operators take pixels by centre. The blending ones start from the enclosing pixels
    // so that partly covered edges are kept, but still stay within pixels whose centres are inside
    // the clip.
    const PixelRect pixels = (op == CompositeOp::Copy || op == CompositeOp::SourceIn)
        ? pixelsInside(area).intersected(bounds())
        : PixelRect::enclosing(area).intersected(pixelsInside(state_.clip)).intersected(bounds());
    if (pixels.isEmpty())
        return;
    std::vector<uchar> src(std::size_t(pixels.width) * std::size_t(pixels.height) * 4);
    if (!placed.render(pixels, src.data(), qsizetype(pixels.width) * 4))
        return;
    compositeRendered(pixels, src.data(), qsizetype(pixels.width) * 4, op, opacity);
}

void BitmapContext::drawPictureAt(const Picture &picture, CompositeOp op, double opacity)
{
    if (picture.isNull())
        return;
    const Picture placed = picture.transformed(state_.ctm);
    // With no destination rectangle, the extent bounds the area for every operator, and an
    // infinite picture covers the whole clip.
    QRectF area = state_.clip;
    if (!placed.isInfinite())
        area = area.intersected(placed.extent());
    const PixelRect pixels = (op == CompositeOp::Copy || op == CompositeOp::SourceIn)
        ? pixelsInside(area).intersected(bounds())
        : PixelRect::enclosing(area).intersected(pixelsInside(state_.clip)).intersected(bounds());
    if (pixels.isEmpty())
        return;
    std::vector<uchar> src(std::size_t(pixels.width) * std::size_t(pixels.height) * 4);
    if (!placed.render(pixels, src.data(), qsizetype(pixels.width) * 4))
        return;
    compositeRendered(pixels, src.data(), qsizetype(pixels.width) * 4, op, opacity);
}

void BitmapContext::drawImage(const QImage &image, const QRectF &dest, CompositeOp op, double opacity)
{
    drawPicture(pictureFromQImage(image), dest, QRectF(), op, opacity);
}

void BitmapContext::drawText(const QString &text, const TextStyle &style, const QRectF &rect0)
{
    const QRectF rect = rect0.normalized();
    const Picture picture = textPicture(text, style, rect.size());
    if (picture.isNull())
        return;
    // Lines start at the rectangle's top edge; the picture is whole pixels, so place it by
    // its top and clip to the rectangle.
    const QRectF e = picture.extent();
    // The narrower clip lasts for this one draw; save and restore must stay paired around it.
    saveGState();
    clipToRect(rect);
    drawPicture(picture, QRectF(rect.x(), rect.y() + rect.height() - e.height(), e.width(), e.height()));
    restoreGState();
}

Picture BitmapContext::makePicture() const
{
    // This constructor duplicates the bytes, so each call costs a full copy of the surface.
    QByteArray copy(reinterpret_cast<const char *>(pixels_.data()), qsizetype(pixels_.size()));
    return Picture::fromPixels(copy, width_, height_, bytesPerRow(), PixelLayout::RGBA,
                               format_ == Format::RGBX ? AlphaMode::Ignored : AlphaMode::Premultiplied);
}

// The area must lie within bounds(), because rows and columns are not checked here, and src must
// hold premultiplied RGBA for exactly that area.
void BitmapContext::compositeRendered(const PixelRect &area, const uchar *src, qsizetype srcBytesPerRow,
                                      CompositeOp op, double opacity)
{
    // An opacity of 0.5 gives 127.5, rounded to 128. A result of 255 skips the scaling below.
    const int alphaScale = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
    const bool opaqueDest = format_ == Format::RGBX;
    for (int y = area.y; y < area.top(); ++y) {
        // Both rasters keep their top row first.
        const uchar *s = src + qsizetype(rasterRow(y - area.y, area.height)) * srcBytesPerRow;
        uchar *d = pixels_.data() + qsizetype(rasterRow(y, height_)) * bytesPerRow() + qsizetype(area.x) * 4;
        for (int x = 0; x < area.width; ++x, s += 4, d += 4) {
            int sp[4] = {s[0], s[1], s[2], s[3]};
            // Alpha is scaled with the colours so the source stays premultiplied. With Copy, the
            // faded source replaces the old pixel rather than mixing with it.
            if (alphaScale != 255) {
                for (int &c : sp)
                    c = mul255(c, alphaScale);
            }
            const int da = opaqueDest ? 255 : d[3];
            switch (op) {
            case CompositeOp::Copy:
                for (int c = 0; c < 4; ++c)
                    d[c] = uchar(sp[c]);
                break;
            case CompositeOp::SourceOver: {
                // Half-covered red (128, 0, 0, 128) over opaque blue (0, 0, 255, 255) has inv =
                // 127 and gives (128, 0, 127, 255). The cap at 255 keeps a larger sum from
                // wrapping in the byte.
                const int inv = 255 - sp[3];
                for (int c = 0; c < 4; ++c)
                    d[c] = uchar(std::min(255, sp[c] + mul255(d[c], inv)));
                break;
            }
            case CompositeOp::SourceIn:
                for (int c = 0; c < 4; ++c)
                    d[c] = uchar(mul255(sp[c], da));
                break;
            case CompositeOp::DestinationOut: {
                // Source colour plays no part, just its alpha. In an RGBX context erased pixels
                // darken to black, since alpha is put back to 255 below.
                const int inv = 255 - sp[3];
                for (int c = 0; c < 4; ++c)
                    d[c] = uchar(mul255(d[c], inv));
                break;
            }
            }
            if (opaqueDest)
                d[3] = 255;
        }
    }
}

} // namespace kv

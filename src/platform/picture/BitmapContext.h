// kv::BitmapContext: a raster drawing surface (the stand-in for a Core Graphics bitmap context
// together with the few graphics-context operations the system draws with).
//
// Pixels are 8 bits per component, 32 bits per pixel, R G B then alpha (RGBA, premultiplied)
// or padding (RGBX, every pixel opaque; the fourth byte is written as 255), rows of exactly
// 4 * width bytes, top row first in memory. Drawing coordinates are y up with the origin at the
// bottom left, through a current transform (CTM) that starts as the identity.
//
// Pictures (kv::Picture), raster images (QImage) and text are drawn either stretched into a
// destination rectangle or placed at their own coordinates. Drawing is clipped to the context
// and to the current clip rectangle. A context is used by one thread at a time.
#pragma once

#include "platform/picture/Picture.h"
#include "platform/picture/PictureTypes.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <vector>

namespace kv {

struct TextStyle;

enum class CompositeOp {
    Copy,            // destination replaced by the source inside the drawn area
    SourceOver,      // source over destination
    SourceIn,        // source kept where the destination has coverage; destination replaced
    DestinationOut,  // destination erased where the source has coverage
};

class BitmapContext {
public:
    enum class Format { RGBX, RGBA };

    // A new context filled with transparent black (RGBA) or opaque black (RGBX); nullptr
    // (logged) when width or height is <= 0 or the picture would exceed 2^28 pixels.
    static std::shared_ptr<BitmapContext> create(int width, int height, Format format);

    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    int bitsPerComponent() const { return 8; }
    int bitsPerPixel() const { return 32; }
    qsizetype bytesPerRow() const { return qsizetype(width_) * 4; }
    uchar *data() { return pixels_.data(); }
    const uchar *data() const { return pixels_.data(); }
    qsizetype byteCount() const { return qsizetype(pixels_.size()); }
    PixelRect bounds() const { return PixelRect{0, 0, width_, height_}; }

    // Fills the whole context with transparent black (RGBA) / opaque black (RGBX), ignoring
    // the clip.
    void clear();

    // --- graphics state ------------------------------------------------------------------
    void saveGState();
    void restoreGState();               // does nothing without a matching save
    void translateCTM(double dx, double dy);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double radians);
    void concatCTM(const QTransform &t);  // t applied before the current transform
    QTransform ctm() const;
    // Intersects the clip with `rect` (user space, mapped by the CTM to its device bounding box).
    void clipToRect(const QRectF &rect);
    QRectF clipRect() const;            // device space
    void setFillColor(const Color &color);

    // --- drawing ---------------------------------------------------------------------------
    // Fills `rect` (user space) with the fill colour using `op`.
    void fillRect(const QRectF &rect, CompositeOp op = CompositeOp::SourceOver);
    // Draws `from` (default: the picture's extent; must be finite) of the picture stretched
    // into `dest` (user space). An infinite picture without `from` fills `dest`.
    void drawPicture(const Picture &picture, const QRectF &dest, const QRectF &from = QRectF(),
                     CompositeOp op = CompositeOp::SourceOver, double opacity = 1.0);
    // Draws the picture placed at its own coordinates (user space), all of it that lies
    // inside the context.
    void drawPictureAt(const Picture &picture, CompositeOp op = CompositeOp::SourceOver,
                       double opacity = 1.0);
    // Draws a raster image (QImage, any format) stretched into `dest`.
    void drawImage(const QImage &image, const QRectF &dest,
                   CompositeOp op = CompositeOp::SourceOver, double opacity = 1.0);
    // Draws text laid out inside `rect` (user space; lines start at its top edge), clipped to it.
    void drawText(const QString &text, const TextStyle &style, const QRectF &rect);

    // A picture of the current pixels (copied; the context may go on drawing). Extent
    // (0, 0, width, height); RGBX contexts give opaque pictures.
    Picture makePicture() const;

private:
    BitmapContext(int width, int height, Format format);
    void compositeRendered(const PixelRect &area, const uchar *src, qsizetype srcBytesPerRow,
                           CompositeOp op, double opacity);

    struct GState {
        QTransform ctm;
        QRectF clip;
        Color fill = Color::black();
    };

    int width_ = 0;
    int height_ = 0;
    Format format_ = Format::RGBA;
    std::vector<uchar> pixels_;
    GState state_;
    std::vector<GState> saved_;
};

} // namespace kv

// kv::Picture: the lazy picture of the picture layer (the stand-in for a Core Image picture).
//
// A Picture is a cheap value: it holds a shared, immutable recipe (a small graph of nodes) and
// an extent. Building a picture does no pixel work; every operation returns a new Picture and
// leaves the receiver unchanged, so pictures may be passed freely between threads. Pixels are
// computed only by render() (or by drawing into a BitmapContext), for exactly the rectangle
// asked for, on the CPU, with row-parallel loops (see PictureThreads.h).
//
// Coordinates are y up with the origin at the bottom left (PictureTypes.h). A raster source
// covers (0, 0, width, height), its top raster row lying at y = height-1..height.
// Colours are premultiplied RGBA internally; outside its extent a picture is transparent.
//
// Typical use:
//   kv::Picture photo = kv::Picture::fromPixels(bytes, w, h, 4 * w, kv::PixelLayout::RGBA,
//                                               kv::AlphaMode::Straight);
//   kv::Picture frame = photo.scaled(0.8, 0.8).translated(0, -120)
//                           .sourceOver(kv::Picture::withColor(kv::Color::black()))
//                           .cropped(QRectF(0, 0, 1280, 720));
//   std::vector<uchar> rgba(1280 * 720 * 4);
//   frame.render(kv::PixelRect{0, 0, 1280, 720}, rgba.data(), 1280 * 4);
#pragma once

#include "platform/picture/PictureTypes.h"

#include <QByteArray>
#include <QMetaType>
#include <QRectF>
#include <QTransform>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace kv {

namespace picture_detail { class Node; }

class Picture {
public:
    // The null picture ("no picture"); every operation on it gives the null picture again.
    Picture();

    bool isNull() const { return !node_; }
    explicit operator bool() const { return node_ != nullptr; }

    // Extent in y-up coordinates; the null picture has an empty extent. Constant colours and
    // pictures built over them have the infinite extent (isInfiniteRect()).
    QRectF extent() const;
    bool isInfinite() const;

    // --- sources --------------------------------------------------------------------------

    // A raster of width x height 32-bit pixels, rows top row first, `bytesPerRow` apart
    // (>= 4 * width). The picture keeps `owner` alive and reads the pixels lazily, so the
    // caller must not write to them afterwards: hand over an owner whose pixels are never
    // reused (use the QByteArray form, or copy, when the buffer is recycled).
    // Returns the null picture for a null pointer, a size <= 0 or a too short row length.
    static Picture fromPixels(std::shared_ptr<const void> owner, const uchar *pixels, int width,
                              int height, qsizetype bytesPerRow, PixelLayout layout,
                              AlphaMode alpha);
    // The same over a QByteArray, which the picture shares (implicit sharing: a later write
    // by the caller detaches its copy, so the picture never sees it).
    static Picture fromPixels(const QByteArray &pixels, int width, int height,
                              qsizetype bytesPerRow, PixelLayout layout, AlphaMode alpha);
    // Copies the pixels (for buffers that the caller will reuse, e.g. decoder frames).
    static Picture fromPixelsCopy(const uchar *pixels, int width, int height,
                                  qsizetype bytesPerRow, PixelLayout layout, AlphaMode alpha);

    // An endless picture of one colour (infinite extent).
    static Picture withColor(const Color &color);
    // A transparent picture covering the whole plane (infinite extent).
    static Picture emptyInfinite();
    // A transparent picture with an empty extent (not null).
    static Picture empty();

    // --- geometry (each returns a new picture; the extent moves with the picture) ---------

    // Applies the affine part of `t` (QTransform row-vector order: p' = p * t, so
    // a * b applies a first). Consecutive transforms collapse into one; transforms are pushed
    // through crops, compositing and colour filters down to the sources, so a chain of moves
    // and scales of a raster is sampled once. A singular transform gives an empty picture.
    Picture transformed(const QTransform &t) const;
    Picture translated(double dx, double dy) const;
    Picture scaled(double sx, double sy) const;           // about the origin
    Picture rotated(double radians) const;                // counter-clockwise about the origin

    // Keeps only what lies inside `rect`; the extent becomes extent ∩ rect. Partly covered
    // edge pixels keep the covered fraction.
    Picture cropped(const QRectF &rect) const;

    // Extends the edge pixels endlessly outwards (infinite extent), so that later scaling or
    // blurring does not blend the edges with transparency. Infinite pictures are returned
    // unchanged.
    Picture clampedToExtent() const;

    // --- compositing (this picture is the source, the argument the background) -----------

    Picture sourceOver(const Picture &background) const;       // extent: union
    Picture sourceIn(const Picture &background) const;         // source * background alpha; extent: intersection
    Picture destinationOut(const Picture &background) const;   // background * (1 - source alpha); extent: background's

    // --- filters --------------------------------------------------------------------------

    // Runs the named filter (Filter.h) with this picture as "inputImage" and the given other
    // parameters; the null picture when the name is unknown.
    Picture applyingFilter(const QString &name, const QVariantMap &parameters = {}) const;

    // --- evaluation -----------------------------------------------------------------------

    // Renders `rect` (y-up pixel coordinates) into `dst` as premultiplied RGBA, 8 bits per
    // component: dst row 0 is the top row of rect (y = rect.top() - 1), rows `bytesPerRow`
    // apart (>= 4 * rect.width). Pixels outside the extent are transparent (0, 0, 0, 0).
    // Uses pictureThreadCount() threads over rows. Returns false (and writes nothing) for the
    // null picture, an empty rect or a too short row length.
    bool render(const PixelRect &rect, uchar *dst, qsizetype bytesPerRow) const;
    // The same, telling `rowsDone` which rows of dst (raster rows from its top, [first, first +
    // count)) are finished as each band of rows is, on the thread that rendered the band and
    // while its rows are still in the cache. Bands are an even number of rows high. The
    // call-back may run on several threads at once, and must not render pictures itself.
    using RowsDone = std::function<void(int first, int count)>;
    bool render(const PixelRect &rect, uchar *dst, qsizetype bytesPerRow, const RowsDone &rowsDone) const;

    // The same picture object (the very same recipe), e.g. for "returned unchanged" checks.
    bool isSameAs(const Picture &other) const { return node_ == other.node_; }

    // Internal: the recipe.
    const std::shared_ptr<const picture_detail::Node> &node() const { return node_; }
    explicit Picture(std::shared_ptr<const picture_detail::Node> node);

private:
    std::shared_ptr<const picture_detail::Node> node_;
};

} // namespace kv

Q_DECLARE_METATYPE(kv::Picture)

// Drawing helpers of the windows: angled two-colour gradients, soft shadows, three-part
// (cap, fill, cap) pictures and tinted template pictures. Everything draws with a QPainter in
// Qt's y-down coordinates; angles and shadow offsets are given as the windows' y-up drawing
// code writes them and converted here.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

namespace kv::ui {

// Fills `path` (Qt coordinates) with a linear gradient from `start` to `end` across the path's
// bounding rectangle. The angle is in degrees counter-clockwise from the positive x axis of a
// y-up space: 0 runs from the left edge to the right, 90 from the bottom edge to the top,
// 270 from the top edge to the bottom.
void fillGradient(QPainter &painter, const QPainterPath &path, const QColor &start,
                  const QColor &end, qreal angleDegrees);
void fillGradient(QPainter &painter, const QRectF &rect, const QColor &start, const QColor &end,
                  qreal angleDegrees);

// A shadow: a blurred, coloured copy of what is drawn, moved by an offset (y-up).
struct Shadow {
    QPointF offset;        // y-up: (0.5, 0.5) falls right and up
    qreal blurRadius = 0;  // the blur's reach in points (the Gaussian's sigma is half of it)
    QColor color = Qt::black;
};

// The alpha of `image` (premultiplied ARGB) as a shadow: every pixel `color` with the source's
// coverage, blurred by the radius. The result is larger than the image by `shadowMargin` on
// every side, the image's origin lying at (margin, margin).
QImage shadowImage(const QImage &image, const Shadow &shadow);
int shadowMargin(const Shadow &shadow);

// Draws what `paint` draws inside `area` (Qt coordinates of the painter) with a shadow under it:
// `paint` runs once into a transparent layer of the area's size (its origin at the area's
// top-left corner), the layer's shadow is drawn at the offset, then the layer over it.
void drawWithShadow(QPainter &painter, const QRectF &area, const Shadow &shadow,
                    const std::function<void(QPainter &)> &paint);

// Three-part picture: the start cap at its natural size at the left (or top) end of `rect`,
// the end cap at the right (or bottom) end, the fill stretched between them. Missing pictures
// are skipped.
void drawThreePart(QPainter &painter, const QRectF &rect, const QImage &start, const QImage &fill,
                   const QImage &end, Qt::Orientation orientation);

// A copy of `image` whose shape and transparency are kept and whose colour becomes `color`
// (the colour painted over the whole image with source-atop compositing).
QImage tintedImage(const QImage &image, const QColor &color);

} // namespace kv::ui

// The y-up geometry of the windows. Frames, points and drawing steps of the windows are
// written with the origin at the bottom left and y growing upward; Qt's widgets and painters
// have y growing downward. These functions are the one conversion between the two: a
// coordinate is turned over inside a space of the given height (a view's bounds height, or
// its superview's for a frame).
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>

namespace kv::ui {

// A y-up point in a space of `height` as a Qt point, and back (the conversion is its own
// inverse).
QPointF flipPoint(const QPointF &point, qreal height);

// A y-up rectangle (origin at its bottom-left corner) as a Qt rectangle (origin at its top-left
// corner), and back.
QRectF flipRect(const QRectF &rect, qreal height);

// A y-up offset (a shadow's, a drag's) as a Qt offset: only y changes sign.
QPointF flipOffset(const QPointF &offset);

// The opaque grey g (red = green = blue = g, alpha 1), as the windows' palette writes colours.
QColor grey(qreal g, qreal alpha = 1.0);

// A font whose size is given in the windows' points, where one point is one pixel of the
// view (Qt's point sizes follow the screen's dots per inch instead). A missing family falls
// back through fontconfig; the font keeps the name it was given.
QFont fontOfSize(const QString &family, qreal points, bool bold = false);

} // namespace kv::ui

/*
 * Turns y-up coordinates into Qt's y-down ones, and builds the greys and pixel-sized fonts the
 * drawing code asks for.
 */
#include "platform/ui/UiGeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace kv::ui {

QPointF flipPoint(const QPointF &point, qreal height)
{
    return QPointF(point.x(), height - point.y());
}

QRectF flipRect(const QRectF &rect, qreal height)
{
    // The far edge becomes the origin: y 10 and height 20 in a space of 100 give 70.
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

QPointF flipOffset(const QPointF &offset)
{
    return QPointF(offset.x(), -offset.y());
}

QColor grey(qreal g, qreal alpha)
{
    return QColor::fromRgbF(float(g), float(g), float(g), float(alpha));
}

QFont fontOfSize(const QString &family, qreal points, bool bold)
{
    QFont font(family);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // Undoes Qt's dpi scaling: 12 at 96 dpi becomes 9 points, which Qt renders at 12 pixels.
    font.setPointSizeF(points * 72.0 / (dpi > 0 ? dpi : 96.0));
    font.setBold(bold);
    return font;
}

} // namespace kv::ui

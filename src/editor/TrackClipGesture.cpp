/*
 * Pure functions that turn a press and its total dx into a zone, a new frame or a group offset.
 * They keep no state; the caller passes the frame from the press every time.
 */
#include "editor/TrackClipGesture.h"

#include <algorithm>

namespace TrackClipGesture {

// On a clip under 14 px there is no middle, and the right edge wins: at width 10, x = 8 and x = 3
// are right, x = 2 is left.
Zone zoneAt(const QPointF &point, const QSizeF &clipSize)
{
    const qreal w = clipSize.width();
    if (point.x() >= kEdgeZone && point.x() < w - kEdgeZone)
        return Zone::Move;
    if (point.x() >= w - kEdgeZone && point.x() < w)
        return Zone::RightEdge;
    return Zone::LeftEdge;
}

QRectF resizeLeft(const QRectF &start, float dx, float preEdge, float minWidth)
{
    const float w = float(start.width());
    // Start 100, width 50, minimum 20, dx 40: dx becomes 30, so the left edge stops at 130.
    dx = std::min(dx, w - minWidth);
    float left = float(start.x()) + dx;
    if (preEdge > left)
        left = preEdge;
    return QRectF(left, start.y(), start.x() + w - left, start.height());
}

QRectF resizeRight(const QRectF &start, float dx, float nextEdge, float minWidth)
{
    float width = std::max(float(start.width()) + dx, minWidth);
    if (nextEdge > 0 && float(start.x()) + width > nextEdge)
        width = nextEdge - float(start.x());
    return QRectF(start.x(), start.y(), width, start.height());
}

MoveStep move(const QRectF &group, float dx, float preLimit, float nextLimit)
{
    MoveStep step;
    float x = float(group.x()) + dx;
    if (x < preLimit) {
        step.dragOut = preLimit - x >= kDragOutDistance && preLimit >= 1;
        x = preLimit;
    }
    const float width = float(group.width());
    if (nextLimit > 0 && x + width > nextLimit) {
        step.dragOut = step.dragOut || x + width - nextLimit >= kDragOutDistance;
        x = nextLimit - width;
    }
    step.offset = x - float(group.x());
    return step;
}

} // namespace TrackClipGesture

/*
 * Turns left-button mouse events into superview points and moves the view by them, with each
 * proposed frame clamped into the limit before its origin is applied.
 */
#include "inspector/LimitedDraggingView.h"

#include "inspector/MotionCropGeometry.h"

#include <QMouseEvent>
#include <QPainter>

LimitedDraggingView::LimitedDraggingView(QWidget *parent) : YUpFrameView(parent) {}

void LimitedDraggingView::inspectNewFrameInLimitedRect(const QRectF &frame, const QRectF &limit)
{
    setFrameOrigin(motioncrop::clampOrigin(frame, limit).topLeft());
}

void LimitedDraggingView::mouseDown(const QPointF &point)
{
    if (!bCanDragNow_)
        return;
    pntDragStartPoint_ = point;
    rctDragStartRect_ = frame();
}

void LimitedDraggingView::mouseDragged(const QPointF &point)
{
    if (!bCanDragNow_)
        return;
    // Pressed at (10, 10) with the origin at (100, 50), a pointer at (25, 10) proposes the origin
    // (115, 50). The call is virtual, so a subclass can constrain the frame differently.
    inspectNewFrame(rctDragStartRect_.translated(point - pntDragStartPoint_));
}

void LimitedDraggingView::mouseUp(const QPointF &)
{
    if (!bCanDragNow_)
        return;
    pntDragStartPoint_ = QPointF();
    rctDragStartRect_ = QRectF();
}

void LimitedDraggingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 122, 255)); // a placeholder the subclasses replace
}

void LimitedDraggingView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseDown(superviewPoint(event->position()));
}

void LimitedDraggingView::mouseMoveEvent(QMouseEvent *event)
{
    // Tests buttons() because Qt reports no single button for a move event.
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(superviewPoint(event->position()));
}

void LimitedDraggingView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseUp(superviewPoint(event->position()));
}

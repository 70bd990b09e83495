// A view the user drags by the mouse over the preview, whose frame stays inside a limiting
// rectangle (in the superview's coordinates). Only the origin is ever corrected; the size is
// the owner's. A drag step places the frame at its place at the press moved by the pointer's
// offset from the press, so the view follows without drift and stays pinned at the limit
// while the pointer is outside it.
//
// The drag operations take points in the superview's y-up coordinates (the Qt mouse events
// are turned into them), so owners and tests can drive them directly.
#pragma once

#include "inspector/YUpFrameView.h"

class LimitedDraggingView : public YUpFrameView
{
public:
    explicit LimitedDraggingView(QWidget *parent = nullptr);

    QRectF rctLimitedRect() const { return rctLimitedRect_; }
    // Stores the limit; the frame moves at the next drag step or clamp.
    virtual void setLimitedRect(const QRectF &rect) { rctLimitedRect_ = rect; }
    bool bCanDragNow() const { return bCanDragNow_; }
    void setBCanDragNow(bool can) { bCanDragNow_ = can; }
    QPointF pntDragStartPoint() const { return pntDragStartPoint_; }
    QRectF rctDragStartRect() const { return rctDragStartRect_; }

    // Clamps a proposed frame into the limit and applies its origin.
    virtual void inspectNewFrame(const QRectF &frame) { inspectNewFrameInLimitedRect(frame, rctLimitedRect_); }
    void inspectNewFrameInLimitedRect(const QRectF &frame, const QRectF &limit);

    virtual void mouseDown(const QPointF &point);
    virtual void mouseDragged(const QPointF &point);
    virtual void mouseUp(const QPointF &point);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF rctLimitedRect_;
    bool bCanDragNow_ = true;
    QPointF pntDragStartPoint_;
    QRectF rctDragStartRect_;
};

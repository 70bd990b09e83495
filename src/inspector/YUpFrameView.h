// A widget placed by a y-up frame in its superview, in fractional points. The editors over the
// preview compute frames as doubles with the origin at the lower left; this view keeps the
// exact frame (what the editors read back and store) and gives Qt the rounded, y-down geometry
// to draw at.
#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

class YUpFrameView : public QWidget
{
public:
    explicit YUpFrameView(QWidget *parent = nullptr);

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF &frame);
    void setFrameOrigin(const QPointF &origin) { setFrame(QRectF(origin, frame_.size())); }
    void setFrameSize(const QSizeF &size) { setFrame(QRectF(frame_.topLeft(), size)); }
    QRectF bounds() const { return QRectF(QPointF(0, 0), frame_.size()); }
    // Applies the frame again after the superview's height changed.
    void applyFrame();

    // A position of a mouse event (Qt, local) in this view's y-up coordinates and in its
    // superview's.
    QPointF yUpPoint(const QPointF &local) const;
    QPointF superviewPoint(const QPointF &local) const { return frame_.topLeft() + yUpPoint(local); }
    // Sets the painter to draw in this view's y-up coordinates.
    void beginYUp(QPainter &painter) const;

protected:
    // Called after every change of the frame.
    virtual void frameDidChange() {}

private:
    QRectF frame_;
};

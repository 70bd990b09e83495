// The trim bar of the audio clip editor: the file as a bar with two trim handles (left and
// right rate, fractions of the file's length) and the play marker above them. The bar never
// changes its rates from the mouse: it tells its delegate, which applies the editor's rules
// and sets them.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

class AudioTrimEditViewDelegate {
public:
    virtual ~AudioTrimEditViewDelegate() = default;
    virtual void seekPlay(float /*rate*/) {}
    virtual void setLeftTrim(float /*rate*/) {}
    virtual void setRightTrim(float /*rate*/) {}
};

class AudioTrimEditView : public QWidget {
public:
    enum DragType { None = -1, PlayMarker = 0, LeftHandle = 1, RightHandle = 2 };

    explicit AudioTrimEditView(QWidget *parent = nullptr);

    float leftTrimRate_() const { return left_; }
    float rightTrimRate_() const { return right_; }
    float playRate_() const { return play_; }
    // The left rate stays at or below the right, and the right at or above the left.
    void setLeftTrimRate_(float rate);
    void setRightTrimRate_(float rate);
    void setPlayRate_(float rate);
    bool canBeEdit_() const { return canBeEdit_value_; }
    void setCanBeEdit_(bool can) { canBeEdit_value_ = can; }
    void setDelegate(AudioTrimEditViewDelegate *delegate) { delegate_ = delegate; }

    // The size of the play marker picture, which sets the whole geometry.
    QSizeF btnSize_() const { return btnSize_value_; }
    // The rate of a y-up x in the bar, 0 … 1.
    float rateForX(qreal x) const;
    // What a press at a y-up point grabs.
    DragType hitTest(const QPointF &point) const;
    DragType dragType_() const { return dragType_value_; }

    // The y-up mouse steps (the widget's events call them).
    void pressAt(const QPointF &point);
    void dragTo(const QPointF &point);
    void release() { dragType_value_ = None; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF yUp(const QPointF &qtPoint) const { return QPointF(qtPoint.x(), height() - qtPoint.y()); }

    float left_ = 0.2f;
    float right_ = 0.8f;
    float play_ = 0;
    QImage imgLeftTrim_, imgRightTrim_, imgTrimBtn_, imgTrimBack_, imgTrimArea_;
    QSizeF btnSize_value_;
    DragType dragType_value_ = None;
    bool canBeEdit_value_ = true;
    AudioTrimEditViewDelegate *delegate_ = nullptr;
};

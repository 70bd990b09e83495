// The view in which the user sets the pan and zoom of a single-photo slot's picture: a green
// start frame and a red end frame, both of the output's proportions, over the picture
// rectangle (rctWatchedFrame). A frame is chosen by a click, moved by dragging its inside or
// by the arrow keys, resized about its centre by dragging its edges or by "+" and "-". Outside
// the chosen frame the view is darkened; a yellow arrow runs from the start centre to the end
// centre. Coordinates are the view's own, y-up.
#pragma once

#include "inspector/MotionCropGeometry.h"
#include "inspector/YUpFrameView.h"

#include <QColor>

class MotionEditViewDelegate
{
public:
    virtual ~MotionEditViewDelegate() = default;
    // The user changed a frame by hand.
    virtual void didChangeToCustomStatus() {}
    // The frames should be written into the motion record now.
    virtual void updateMotionStatusInfomation() {}
};

class MotionEditView : public YUpFrameView
{
public:
    explicit MotionEditView(QWidget *parent = nullptr);

    // Stores the output size without touching the frames.
    void setSzDisplaySize(const QSizeF &size) { szDisplaySize_ = size; }
    QSizeF szDisplaySize() const { return szDisplaySize_; }
    // Stores the output size and reshapes both frames to its proportions about their centres.
    void updateDisplaySize(const QSizeF &size);
    // Places both frames from a motion record (crosswise zooms); the arrow is not recomputed.
    void updateWithMotionStatusStart(const _MotionStatus_ &start, const _MotionStatus_ &end);
    // Both frames the largest output-proportion frame centred in the picture; reports a change.
    void reset();
    void makeArrowVector();

    QRectF rctStartFrame() const { return rctStartFrame_; }
    void setRctStartFrame(const QRectF &frame) { rctStartFrame_ = frame; }
    QRectF rctEndFrame() const { return rctEndFrame_; }
    void setRctEndFrame(const QRectF &frame) { rctEndFrame_ = frame; }
    QRectF rctWatchedFrame() const { return rctWatchedFrame_; }
    void setRctWatchedFrame(const QRectF &frame) { rctWatchedFrame_ = frame; }
    QColor clStartColor() const { return clStartColor_; }
    void setClStartColor(const QColor &color);
    QColor clEndColor() const { return clEndColor_; }
    void setClEndColor(const QColor &color);
    QPointF szArrowVector() const { return szArrowVector_; }
    int enumMotionFrameType() const { return enumMotionFrameType_; }
    void setEnumMotionFrameType(int type) { enumMotionFrameType_ = type; }
    int enumDragFrameType() const { return enumDragFrameType_; }
    bool bIsCustomStatus() const { return bIsCustomStatus_; }
    void setBIsCustomStatus(bool custom) { bIsCustomStatus_ = custom; }
    double outputAspect() const;
    void setODelegate(MotionEditViewDelegate *delegate) { oDelegate_ = delegate; }

    // The mouse and the keys, in the view's y-up coordinates (the Qt events call these).
    void mouseDown(const QPointF &point);
    void mouseDragged(const QPointF &point);
    void mouseUp();
    // One of the six keys (Qt key codes); false for any other key, which changes and reports
    // nothing.
    bool keyDown(int key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF &chosenFrame() { return enumMotionFrameType_ == 0 ? rctStartFrame_ : rctEndFrame_; }
    void drawMotionFrameOf(QPainter &painter, int which) const;
    void drawChoosenFrameCorners(QPainter &painter) const;
    void drawCentersLine(QPainter &painter) const;
    void customizeCursors(const QPointF &point);
    void didChangeToCustomStatus();
    void updateMotionStatusInfomation();
    void changed();

    QSizeF szDisplaySize_{1280, 720};
    QRectF rctStartFrame_;
    QRectF rctEndFrame_;
    QColor clStartColor_{0, 255, 0};
    QColor clEndColor_{255, 0, 0};
    QPointF szArrowVector_{-5, 0};
    QRectF rctWatchedFrame_;
    int enumMotionFrameType_ = 0;
    int enumDragFrameType_ = 0;
    bool bIsValidAction_ = false;
    bool bIsOverlapPart_ = false;
    bool bHavingDragged_ = false;
    bool bIsCustomStatus_ = true;
    QPointF pntTempPoint_;
    QRectF rctTempFrame_;
    QPointF pntTempCenter_;
    MotionEditViewDelegate *oDelegate_ = nullptr;
};

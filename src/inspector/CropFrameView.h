// The crop of a photo inside a slideshow slot, drawn over the editor's picture: the crop
// rectangle with a white outline, four corner handles and a centre dot. Its frame is the crop
// grown by a 6-point handle margin on every side, and it stays inside the picture grown by the
// same margin. The inside moves it; the outer 12 points of each side resize it from the
// opposite corner or edge, freely or at a fixed width-to-height ratio; the arrow keys nudge
// it. CropDisplayView darkens everything outside the crop.
//
// Mouse operations take points in the superview's y-up coordinates, as the base class's.
#pragma once

#include "inspector/LimitedDraggingView.h"

#include <QPointer>

class CropFrameViewDelegate
{
public:
    virtual ~CropFrameViewDelegate() = default;
    // The crop rectangle changed (a drag step or a nudge).
    virtual void updateCropRatioRectInformation() {}
    virtual void setCropRectDisplayOnSuperview() {}
};

class CropFrameView : public LimitedDraggingView
{
public:
    explicit CropFrameView(QWidget *parent = nullptr);

    // The picture rectangle; the limit becomes it grown by the handle margin.
    void setLimitedRect(const QRectF &pictureRect) override;
    // Shows this crop rectangle; its proportion becomes the crop ratio.
    void setDisplayRect(const QRectF &crop);
    QRectF getDisplayRect() const;
    void updateDisplayForFree();
    // Holds the crop to `ratio` (width over height), fitted about its centre inside the picture.
    void updateDisplayForRatio(double ratio);
    void clear();

    void mouseDown(const QPointF &point) override;
    void mouseDragged(const QPointF &point) override;
    void mouseUp(const QPointF &point) override;
    // Moves the crop by one point for an arrow key (Qt key codes); false for other keys.
    bool nudge(int key);

    int enumMouseDragType() const { return enumMouseDragType_; }
    int enumResizeType() const { return enumResizeType_; }
    int enumStationaryPointType() const { return enumStationaryPointType_; }
    double dCropRatio() const { return dCropRatio_; }
    bool bCustomized() const { return bCustomized_; }
    bool bIsDragging() const { return bIsDragging_; }
    void setGuides(bool centerLines, bool diagonals, bool thirds);
    void setODelegate(CropFrameViewDelegate *delegate) { oDelegate_ = delegate; }
    // The view redrawn whenever this frame changes (the shade).
    void setFrameWatcher(QWidget *watcher) { watcher_ = watcher; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void frameDidChange() override;

private:
    void report();
    void resetCursorRects(const QPointF &point);

    int enumMouseDragType_ = 0;
    int enumResizeType_ = 0;
    int enumStationaryPointType_ = 1;
    double dCropRatio_ = 1.0;
    bool bCustomized_ = true;
    bool bIsDragging_ = false;
    bool bCanDrawCenterLines_ = false;
    bool bCanDrawDiagonals_ = false;
    bool bCanDrawTrisectionLines_ = false;
    QPointF pntLastPointInWindow_;
    QPointF pntLastViewOriginInWindow_;
    QRectF rctLastSelfFrame_;
    QPointF pntOffsetToBoundary_;
    CropFrameViewDelegate *oDelegate_ = nullptr;
    QPointer<QWidget> watcher_;
};

// The shade: darkens its bounds outside the watched crop frame view's crop rectangle (the
// shade and the crop frame's superview share one coordinate system).
class CropDisplayView : public YUpFrameView
{
public:
    using YUpFrameView::YUpFrameView;
    void setVWatchedCropFrameView(CropFrameView *view);
    CropFrameView *vWatchedCropFrameView() const { return watched_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<CropFrameView> watched_;
};

// The photo track's background view: the slots and their transition boxes lie on it. It takes
// what is dropped on the track outside the slots (files, photos dragged out of a slot, slots
// being moved, slideshow templates dragged across single-photo slots to merge them), shows the
// insert marker while a drag is over it, and outlines the range of slots a slideshow template
// will merge. The geometry and the merge are the controller's (its delegate).
#pragma once

#include <QPointer>
#include <QWidget>

class PhotoLineViewController;

class PhotoLineBackView : public QWidget
{
public:
    explicit PhotoLineBackView(QWidget *parent = nullptr);

    void setDelegate(PhotoLineViewController *controller) { delegate_ = controller; }
    PhotoLineViewController *delegate() const { return delegate_; }

    // The outlined merge range (left and right x; -1, -1 for none).
    void drawDragTemplateChoose(float left, float right);
    float dragStartPointx() const { return dragStartPointx_; }
    float dragEndPointx() const { return dragEndPointx_; }

    // A drag left a slot: leaving the track band ends a slideshow-template range.
    void dragLeftSlot(const QPointF &trackPoint, bool slideshowTemplate);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    float dragStartPointx_ = -1, dragEndPointx_ = -1;
    PhotoLineViewController *delegate_ = nullptr;
    bool slideshowDragInside_ = false;
};

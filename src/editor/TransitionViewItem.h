// The transition box: the small square left of a slot whose playback begins with a transition,
// showing the thumbnail of the slot's transition template. It has no model of its own; its
// picture, its presses and the drags that start on it belong to its slot (its delegate), and so
// do template drags over it: a transition dropped on the box becomes the slot's transition.
// Other drags (files, photos, slots) go on to the track beneath, which inserts between slots.
#pragma once

#include "platform/ui/Accessibility.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class PhotoTemplateView;

// Screen readers see it as an item of the photo track, named by the track ("Transition 1", ...).
class TransitionViewItem : public QWidget, public kv::ui::AccessibleControls
{
public:
    explicit TransitionViewItem(QWidget *parent = nullptr);

    void setDelegate(PhotoTemplateView *slot) { delegate_ = slot; }
    PhotoTemplateView *delegate() const { return delegate_; }

    // The slot record's transition thumbnail; null without a delegate.
    QImage transThumbnailImage() const;
    // Ignores the picture and redraws with the record's thumbnail.
    void setShowThumbnailImage_(const QImage &) { update(); }

    bool isChoose_() const { return isChoose_m; }
    void setIsChoose_(bool flag);
    bool isAccept_() const { return isAccept_m; }
    void setIsAccept_(bool flag);

    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    std::optional<bool> accessibleSelected() const override { return isChoose_m; }

    // Draws the box at the origin of `painter` (Qt coordinates), at the box's size.
    void drawBox(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPointer<PhotoTemplateView> delegate_;
    bool isChoose_m = false;
    bool isAccept_m = false;
    bool templateDragOver_ = false; // a template drag entered and is passed to the slot
};

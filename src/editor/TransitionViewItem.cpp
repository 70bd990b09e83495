/*
 * Draws a small box from its slot's thumbnail and two highlight flags, and passes the mouse events
 * that land on it to that slot. Template drags take the same road: the enter event decides whether
 * the drag is the slot's, and the move, leave and drop events follow that answer through
 * templateDragOver_. The slot is held by a QPointer that becomes null when the slot is destroyed,
 * so each handler tests it again before calling.
 */
#include "editor/TransitionViewItem.h"

#include "editor/PhotoTemplateView.h"
#include "editor/PhotoTrackDragPayloads.h"
#include "platform/ui/UiDrawing.h"
#include "platform/ui/UiGeometry.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

TransitionViewItem::TransitionViewItem(QWidget *parent) : QWidget(parent)
{
    setGeometry(0, 0, 28, 28);
    setAcceptDrops(true);
    // An explicit hide keeps the box from appearing along with its parent; it has to be shown
    // itself.
    hide();
}

QImage TransitionViewItem::transThumbnailImage() const
{
    return delegate_ ? delegate_->transThumbnailImage() : QImage();
}

void TransitionViewItem::setIsChoose_(bool flag)
{
    isChoose_m = flag;
    update();
}

void TransitionViewItem::setIsAccept_(bool flag)
{
    isAccept_m = flag;
    update();
}

void TransitionViewItem::drawBox(QPainter &painter) const
{
    const qreal w = width(), h = height();
    if (!(w > 1 && h > 1))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath back;
    back.addRoundedRect(QRectF(0, 0, w, h), 4, 4);
    kv::ui::fillGradient(painter, back, kv::ui::grey(0.2), kv::ui::grey(0.5), 90);
    const QImage thumb = transThumbnailImage();
    // At the initial size of 28 by 28 the picture fills 22 by 22, which leaves a 3 pixel rim of
    // the gradient.
    if (!thumb.isNull())
        painter.drawImage(QRectF(3, 3, w - 6, h - 6), thumb);
    if (isChoose_m) {
        painter.setPen(QPen(QColor(251, 207, 15), 2));
        painter.drawRoundedRect(QRectF(0, 0, w, h), 2, 2);
    }
    // Drawn last and one pixel further in: the 2 pixel pen covers 0 to 2 from the edge, so with
    // both flags set the red lies over the yellow inside the box.
    if (isAccept_m) {
        painter.setPen(QPen(QColor::fromRgbF(0.8f, 0, 0), 2));
        painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 2, 2);
    }
    painter.restore();
}

void TransitionViewItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawBox(painter);
}

void TransitionViewItem::mousePressEvent(QMouseEvent *event)
{
    // A press on the box is a press on its slot.
    if (delegate_)
        delegate_->pressFromTransitionBox(event);
}

void TransitionViewItem::mouseMoveEvent(QMouseEvent *event)
{
    if (delegate_)
        delegate_->moveFromTransitionBox(event);
}

void TransitionViewItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (delegate_)
        delegate_->releaseFromTransitionBox(event);
}

void TransitionViewItem::dragEnterEvent(QDragEnterEvent *event)
{
    templateDragOver_ = delegate_ && PhotoTrackDrag::hasTemplate(event->mimeData());
    if (!templateDragOver_) {
        event->ignore(); // the track beneath takes it
        return;
    }
    delegate_->templateDragFromTransitionBox(event);
}

void TransitionViewItem::dragMoveEvent(QDragMoveEvent *event)
{
    if (templateDragOver_ && delegate_)
        delegate_->templateDragFromTransitionBox(event);
    else
        event->ignore();
}

void TransitionViewItem::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (templateDragOver_ && delegate_)
        delegate_->templateDragFromTransitionBox(event);
    templateDragOver_ = false;
}

void TransitionViewItem::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the flag is cleared here; the answer is kept first
    // because the slot is called after the clearing.
    const bool forward = templateDragOver_ && delegate_;
    templateDragOver_ = false;
    if (forward)
        delegate_->templateDragFromTransitionBox(event);
    else
        event->ignore();
}

/*
 * Serves as the ground of the photo track: it outlines the range a template is dragged across and
 * takes drags and drops that land on it. Templates and all other data follow separate paths from
 * enter to drop, and only slideshow templates are accepted. Positions and dropped data are handed
 * to the delegate, which works out the insert place and does the import or merge.
 */
#include "editor/PhotoLineBackView.h"

#include "editor/PhotoLineViewController.h"
#include "editor/PhotoTrackDragPayloads.h"
#include "editor/PhotoTrackLayout.h"
#include "platform/ui/UiDrawing.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace {

bool isSlideshowTemplate(const QMimeData *data)
{
    const auto info = PhotoTrackDrag::decodeTemplate(data);
    // Data that cannot be decoded counts as no slideshow template.
    return info && info->value(TemplateKeys::QuartzType).toString() == quartzTypeString(QuartzType_Slideshow);
}

} // namespace

PhotoLineBackView::PhotoLineBackView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
}

void PhotoLineBackView::drawDragTemplateChoose(float left, float right)
{
    // A negative right end means no range, so hiding an already hidden range returns without a
    // repaint. After 100 to 240 was shown, a call with -1 passes this test once and clears it.
    if (dragEndPointx_ < 0 && right < 0)
        return;
    dragStartPointx_ = left;
    dragEndPointx_ = right;
    update();
}

void PhotoLineBackView::paintEvent(QPaintEvent *)
{
    if (dragStartPointx_ < 0 || dragEndPointx_ < 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal l = dragStartPointx_, r = dragEndPointx_;
    // The outline stands 2 outside the range on both sides: 100 to 240 gives x = 98 and a width of
    // 144.
    const QRectF outline(l - 2, (height() - PhotoTrackLayout::kSlotHeight) / 2.0 - 2, r - l + 4, 98);
    QPainterPath path;
    path.addRoundedRect(outline, 8, 8);
    // The bounds are 3 larger all round so that the pen, which reaches 1.5 beyond the path, is not
    // cut. The path is shifted by the same 3 to land back on the outline.
    kv::ui::drawWithShadow(painter, outline.adjusted(-3, -3, 3, 3), kv::ui::Shadow{QPointF(0.5, 0), 4, Qt::black},
                           [&](QPainter &p) {
                               p.setRenderHint(QPainter::Antialiasing);
                               p.setPen(QPen(QColor(255, 0, 0), 3));
                               p.drawPath(path.translated(-outline.topLeft() + QPointF(3, 3)));
                           });
}

void PhotoLineBackView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (PhotoTrackDrag::hasTemplate(data)) {
        // Only a slideshow template is taken (to merge the range it was dragged across).
        if (!isSlideshowTemplate(data)) {
            event->ignore();
            return;
        }
        if (delegate_)
            delegate_->noteDragEntered();
        event->acceptProposedAction();
        return;
    }
    // Anything that is not a template is accepted unseen; dropOnTrack gets the data at the drop.
    if (delegate_)
        delegate_->noteDragEntered();
    event->acceptProposedAction();
}

void PhotoLineBackView::dragMoveEvent(QDragMoveEvent *event)
{
    // The insert line follows the pointer only for data that will be inserted; a template acts on
    // its range instead.
    if (!PhotoTrackDrag::hasTemplate(event->mimeData()) && delegate_)
        delegate_->drawInsertLineAtNum(delegate_->getInsertPhotoNumFromPointX(float(event->position().x())));
    event->acceptProposedAction();
}

void PhotoLineBackView::dragLeaveEvent(QDragLeaveEvent *)
{
    // Leaving into a slot keeps the range and lets the slot place its marker; leaving the
    // track or cancelling ends both (decided once the next view has had its enter event).
    if (delegate_) {
        delegate_->drawInsertLineAtNum(-1);
        delegate_->draggingExited();
    }
}

void PhotoLineBackView::dragLeftSlot(const QPointF &, bool) {}

void PhotoLineBackView::dropEvent(QDropEvent *event)
{
    setFocus();
    const QMimeData *data = event->mimeData();
    if (!delegate_) {
        event->ignore();
        return;
    }
    if (PhotoTrackDrag::hasTemplate(data)) {
        const auto info = PhotoTrackDrag::decodeTemplate(data);
        // The type is checked again because the decoded template itself is needed here, and a
        // failed decoding must end in an ignored drop.
        if (info && isSlideshowTemplate(data)) {
            delegate_->finishTemplateDraged(*info);
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
        return;
    }
    delegate_->noteDragEntered();
    delegate_->dropOnTrack(data, float(event->position().x()));
    event->acceptProposedAction();
}

void PhotoLineBackView::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    // The base class ignores the press, so it still travels on to the parent widget after the
    // focus is taken.
    QWidget::mousePressEvent(event);
}

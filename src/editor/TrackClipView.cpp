/*
 * Turns mouse events on a clip into selection, frame changes and drags. A press first settles the
 * selection, then records the starting geometry; moves compute the new frames from that record
 * through TrackClipGesture, and the release asks the owner to lay the track out again. Pushing a
 * group far enough ends the tracking and hands over to a QDrag. The y-up frame is the reference,
 * and the widget's geometry is derived from it. While a clip is chosen through chooseTheItem or
 * onlyChooseTheItem it observes the deselect notice, and it stops when it gives up the choice.
 */
#include "editor/TrackClipView.h"

#include "editor/ClipTrackController.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/ui/UiDrawing.h"
#include "platform/ui/UiGeometry.h"

#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {
const QColor kChosenStroke(251, 207, 15);
constexpr qreal kLogoSide = 27;
constexpr qreal kDividerX = 35;
constexpr qreal kTitleX = 45;
} // namespace

TrackClipView::TrackClipView(ClipTrackController *owner, QWidget *parent) : QWidget(parent), owner_(owner)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::ClickFocus);
}

// The observer's lambda captures this, so it has to be removed before the clip is gone.
TrackClipView::~TrackClipView()
{
    stopObserving();
}

// The exact frame is stored and only the widget's geometry is rounded to whole pixels, so
// fractions are not lost from drag to drag.
void TrackClipView::setFrameYUp(const QRectF &frame)
{
    frame_ = frame;
    syncGeometry();
}

void TrackClipView::syncGeometry()
{
    // Without a parent the frame's y + height, its upper edge in y-up terms, stands in for the
    // track height.
    const qreal height = parentWidget() ? parentWidget()->height() : frame_.bottom();
    setGeometry(kv::ui::flipRect(frame_, height).toRect());
}

// --- selection ----------------------------------------------------------------------------

void TrackClipView::setIsChoose_(bool chosen)
{
    isChoose_value_ = chosen;
    update();
}

// An id of 0 means not observing, so a second call does nothing.
void TrackClipView::stopObserving()
{
    if (observer_)
        kv::NotificationCenter::defaultCenter().removeObserver(observer_);
    observer_ = 0;
}

void TrackClipView::chooseTheItem()
{
    // A plain press on a clip already chosen leaves a multiple selection as it is, so the whole
    // group can be dragged.
    if (isChoose_value_)
        return;
    setIsChoose_(true);
    // Posted before observing, so the clip does not deselect itself.
    kv::NotificationCenter::defaultCenter().postNotification(kChooseTimeLineItemViewDidChange);
    observer_ = kv::NotificationCenter::defaultCenter().addObserver(
        this, kChooseTimeLineItemViewDidChange, nullptr, [this](const kv::Notification &) { chooseDidChange(); });
    // Clips that answer the notice call chooseItem(nullptr), so this clip reports itself after the
    // post.
    if (owner_)
        owner_->chooseItem(this);
}

void TrackClipView::onlyChooseTheItem(bool chosen)
{
    // Also keeps a second observer from being added over the first, whose id would be lost.
    if (chosen == isChoose_value_)
        return;
    if (chosen) {
        setIsChoose_(true);
        observer_ = kv::NotificationCenter::defaultCenter().addObserver(
            this, kChooseTimeLineItemViewDidChange, nullptr, [this](const kv::Notification &) { chooseDidChange(); });
    } else {
        stopObserving();
        setIsChoose_(false);
    }
}

// Unlike onlyChooseTheItem(false), this tells the track that its choice is gone.
void TrackClipView::chooseDidChange()
{
    stopObserving();
    setIsChoose_(false);
    if (owner_)
        owner_->chooseItem(nullptr);
}

void TrackClipView::mouseDownDoEvent(Qt::KeyboardModifiers modifiers)
{
    // Qt maps ControlModifier to the Command key on macOS. With Shift held as well, the toggle
    // wins.
    if (modifiers & Qt::ControlModifier) {
        if (owner_)
            owner_->commandChoose(this);
    } else if (modifiers & Qt::ShiftModifier) {
        if (owner_)
            owner_->shiftChoose(this);
    } else {
        chooseTheItem();
    }
}

// --- drawing ------------------------------------------------------------------------------

void TrackClipView::drawClipLook(QPainter &painter, const QRectF &r, const TrackClipLook &look)
{
    if (r.width() <= 3 || r.height() <= 3)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    kv::ui::fillGradient(painter, bar, look.top, look.bottom, 270);

    // The divider lines, written y-up from the rectangle's bottom-left corner.
    const qreal lineYUp = std::floor(r.height() / 2) - 4 + 0.5;
    // Turns a y-up height into the painter's y. At height 32 the line is at 16 - 4 + 0.5 = 12.5,
    // so 19.5 below the top; the half puts a 1 px line on the middle of a pixel row.
    const auto qtY = [&](qreal yUp) { return r.top() + r.height() - yUp; };
    painter.setPen(QPen(QColor(0, 0, 0, int(std::lround(0.7 * 255))), 1));
    painter.drawLine(QPointF(r.left() + kDividerX, qtY(lineYUp)), QPointF(r.right(), qtY(lineYUp)));
    painter.drawLine(QPointF(r.left() + kDividerX + 0.5, qtY(0)), QPointF(r.left() + kDividerX + 0.5, qtY(r.height())));

    if (!look.logo.isNull())
        painter.drawImage(QRectF(r.left() + 4, r.top() + (r.height() - kLogoSide) / 2, kLogoSide, kLogoSide), look.logo);

    if (!look.title.isEmpty()) {
        const QFont font = kv::ui::fontOfSize(QStringLiteral("Lucida Grande"), 11);
        const QFontMetricsF metrics(font);
        // The text's bottom-left corner stands at (45, line + 4), y up.
        const QPointF baseline(r.left() + kTitleX, qtY(lineYUp + 4) - metrics.descent());
        // The text's box with 4 px of room on each side for the shadow. The callback draws
        // relative to this box, hence the subtraction of its top left corner.
        const QRectF area(r.left() + kTitleX - 4, baseline.y() - metrics.ascent() - 4,
                          metrics.horizontalAdvance(look.title) + 8, metrics.height() + 8);
        kv::ui::Shadow shadow{QPointF(0, 0.5), 3, Qt::black};
        kv::ui::drawWithShadow(painter, area, shadow, [&](QPainter &p) {
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(baseline - area.topLeft(), look.title);
        });
    }
    // Drawn last, so the gradient, lines and logo do not cover the stroke.
    if (look.chosen) {
        painter.setPen(QPen(kChosenStroke, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(bar);
    }
    painter.restore();
}

void TrackClipView::drawViewItemInRect(QPainter &painter, const QRectF &rect) const
{
    drawClipLook(painter, rect, look());
}

void TrackClipView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawViewItemInRect(painter, QRectF(rect()));
}

// With tracking on, Qt sends move events with no button down, which mouseMoveEvent needs to switch
// the cursor.
void TrackClipView::flushCursorRectForDrag()
{
    // Qt has one cursor per widget; the edge zones' cursor is chosen as the mouse moves.
    setMouseTracking(true);
}

// --- mouse --------------------------------------------------------------------------------

void TrackClipView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // The selection changes before the menu opens, since the menu's actions work on the
        // track's selection.
        mouseDownDoEvent(event->modifiers());
        showContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    // Has to run before the geometry is recorded: getDragItemSumRect below must see the selection
    // this press made.
    mouseDownDoEvent(event->modifiers());
    tracking_ = Tracking();
    tracking_.active = true;
    // Measured in the parent, because the clip moves under the mouse during a drag and its own
    // coordinates move with it.
    tracking_.startX = float(mapToParent(event->position()).x());
    tracking_.start = frame_;
    // Fixed for the whole press, even if the mouse later crosses into another zone.
    tracking_.zone = TrackClipGesture::zoneAt(event->position(), size());
    if (tracking_.zone == TrackClipGesture::Zone::Move)
        tracking_.start = owner_ ? owner_->getDragItemSumRect() : QRectF();
}

void TrackClipView::mouseMoveEvent(QMouseEvent *event)
{
    if (!tracking_.active) {
        const auto zone = TrackClipGesture::zoneAt(event->position(), size());
        setCursor(zone == TrackClipGesture::Zone::Move ? Qt::ArrowCursor : Qt::SizeHorCursor);
        return;
    }
    // Lets the release tell a drag from a plain click, which needs no new layout.
    tracking_.dragged = true;
    const float dx = float(mapToParent(event->position()).x()) - tracking_.startX;
    const float minWidth = minEdgeWidth();
    switch (tracking_.zone) {
    case TrackClipGesture::Zone::LeftEdge:
        setFrameYUp(TrackClipGesture::resizeLeft(tracking_.start, dx, owner_ ? owner_->getPreItemMixPointX(this) : 0,
                                                 minWidth));
        break;
    case TrackClipGesture::Zone::RightEdge:
        setFrameYUp(TrackClipGesture::resizeRight(tracking_.start, dx,
                                                  owner_ ? owner_->getNextItemMixPointX(this) : 0, minWidth));
        break;
    case TrackClipGesture::Zone::Move: {
        // The offset counts from the press, not from the last event. With a group at 100, a left
        // limit of 90 and dx = -30, x would be 70; it is held at 90, so the offset is -10, and the
        // push of 20 starts a drag.
        const auto step = TrackClipGesture::move(tracking_.start, dx, owner_ ? owner_->getPreSumItemMixPointX() : 0,
                                                 owner_ ? owner_->getNextSumItemMixPointX() : 0);
        if (owner_)
            owner_->moveChooseItemX(step.offset);
        if (step.dragOut) {
            // Cleared before the drag runs, so later move and release events do not go on with
            // this gesture.
            tracking_.active = false;
            startDragOut(event->position());
        }
        break;
    }
    }
}

void TrackClipView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !tracking_.active)
        return;
    tracking_.active = false;
    if (tracking_.dragged && owner_)
        owner_->refreshLayout();
}

void TrackClipView::startDragOut(const QPointF &mouseInClip)
{
    const float imageX = owner_ ? owner_->getViewDragImageLocal(this) : -1;
    // The mouse's x inside the group image: a clip 40 px into the image, grabbed at 12, gives 52.
    // The drop target reads the same value from the payload.
    const float grab = imageX + float(mouseInClip.x());
    const QImage image = owner_ ? owner_->getDragImage() : QImage();
    // Without an owner the image is null too, so the code below can use the owner unchecked.
    if (image.isNull())
        return;
    auto *mime = new QMimeData;
    mime->setData(dragType(), kv::KeyedArchiver::archivedDataWithRootObject(QVariantMap{{kMouseDownXValue, double(grab)}}));
    // The drop may remove this clip while runDrag is still running. The QPointer shows whether it
    // survived, and the owner is kept in a local because the member cannot be read afterwards.
    QPointer<TrackClipView> self(this);
    ClipTrackController *owner = owner_;
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap::fromImage(image));
    // The image is centred on the clip's height: for an image of 40 and a clip of 32, the y grows
    // by 4.
    drag->setHotSpot(QPoint(int(grab), int(mouseInClip.y() + (image.height() - height()) / 2)));
    owner->runDrag(drag);
    if (self)
        update();
    // Wherever the drop went, the moved clips' times follow their frames now.
    if (self && self->owner_ == owner)
        owner->refreshLayout();
}

// The order matters: showContextMenu takes entry 0 as edit and entry 1 as delete.
QStringList TrackClipView::contextMenuTitles() const
{
    return {owner_ && owner_->isEditing() ? QStringLiteral("Finish Edit") : QStringLiteral("Edit"),
            QStringLiteral("Delete Selection Item")};
}

void TrackClipView::showContextMenu(const QPoint &globalPos)
{
    QMenu menu(menuTitle(), this);
    const QStringList titles = contextMenuTitles();
    QPointer<TrackClipView> self(this);
    menu.addAction(titles[0], [self] {
        if (self && self->owner_)
            self->owner_->editISelectItem();
    });
    menu.addAction(titles[1], [self] {
        if (self && self->owner_)
            self->owner_->deleteSelectItem();
    });
    menu.exec(globalPos);
}

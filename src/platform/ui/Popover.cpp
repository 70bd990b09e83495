/*
 * Places, draws and closes a transient panel. showRelativeTo measures the content, turns the
 * anchor into screen coordinates and stores the result of placePopover; content position, window
 * geometry, mask and painted outline then follow from that stored placement. Showing installs an
 * application-wide event filter and hiding removes it, so clicks elsewhere are watched only in
 * between. Escape, an outside press and loss of the active state end in hide(), and hideEvent is
 * where the closed handler runs.
 */
#include "platform/ui/Popover.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/UiGeometry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace kv::ui {
namespace {

bool vertical(PopoverEdge edge)
{
    return edge == PopoverEdge::Below || edge == PopoverEdge::Above;
}

PopoverEdge opposite(PopoverEdge edge)
{
    switch (edge) {
    case PopoverEdge::Below: return PopoverEdge::Above;
    case PopoverEdge::Above: return PopoverEdge::Below;
    case PopoverEdge::Right: return PopoverEdge::Left;
    case PopoverEdge::Left: return PopoverEdge::Right;
    }
    return PopoverEdge::Below;
}

// The popover's frame at an edge, before it is kept on the screen.
QRect frameAt(const QRect &anchor, const QSize &size, PopoverEdge edge)
{
    const QPoint centre = anchor.center();
    switch (edge) {
    case PopoverEdge::Below:
        // QRect::bottom() is the last row inside the rectangle: an anchor at y 50 with height 20
        // ends at 69, so the frame starts at 70, touching it without overlap.
        return QRect(centre.x() - size.width() / 2, anchor.bottom() + 1, size.width(), size.height());
    case PopoverEdge::Above:
        return QRect(centre.x() - size.width() / 2, anchor.top() - size.height(), size.width(), size.height());
    case PopoverEdge::Right:
        return QRect(anchor.right() + 1, centre.y() - size.height() / 2, size.width(), size.height());
    case PopoverEdge::Left:
        return QRect(anchor.left() - size.width(), centre.y() - size.height() / 2, size.width(), size.height());
    }
    return {};
}

bool fitsAcross(const QRect &frame, const QRect &screen, PopoverEdge edge)
{
    return vertical(edge) ? frame.top() >= screen.top() && frame.bottom() <= screen.bottom()
                          : frame.left() >= screen.left() && frame.right() <= screen.right();
}

} // namespace

PopoverPlacement placePopover(const QRect &anchor, const QSize &contentSize, const QRect &screen,
                              PopoverEdge preferred)
{
    // The arrow adds length on one axis only. Content of 200 x 100 below an anchor gives 212 x
    // 121: 6 on each side, plus 9 in height. The size also serves the opposite edge, which has the
    // same orientation.
    const int pad = 2 * Popover::kMargin;
    const QSize size = vertical(preferred)
                           ? QSize(contentSize.width() + pad, contentSize.height() + pad + Popover::kArrowSize)
                           : QSize(contentSize.width() + pad + Popover::kArrowSize, contentSize.height() + pad);
    PopoverPlacement placement;
    placement.edge = preferred;
    placement.frame = frameAt(anchor, size, preferred);
    if (!fitsAcross(placement.frame, screen, preferred)) {
        const QRect other = frameAt(anchor, size, opposite(preferred));
        // When neither side has room, the preferred edge stays and the frame may reach past the
        // screen on that axis.
        if (fitsAcross(other, screen, opposite(preferred))) {
            placement.edge = opposite(preferred);
            placement.frame = other;
        }
    }
    // Along the edge: stay on the screen where it is large enough.
    QRect &f = placement.frame;
    if (vertical(placement.edge)) {
        // The inner max keeps std::clamp's bounds in order when the popover is wider than the
        // screen; the left edge then wins. On a screen from 0 to 1919, a width of 212 allows left
        // positions 0 to 1708.
        f.moveLeft(std::clamp(f.left(), screen.left(), std::max(screen.left(), screen.right() - f.width() + 1)));
    } else {
        f.moveTop(std::clamp(f.top(), screen.top(), std::max(screen.top(), screen.bottom() - f.height() + 1)));
    }
    // Corner radius plus half the arrow's base, 6 + 9 = 15, keeps the arrow off the rounded
    // corners.
    const int inset = Popover::kRadius + Popover::kArrowSize;
    // Taken after the slide, so the arrow makes up for it: with the anchor's centre at x 29, a
    // frame 212 wide would start at -77, is moved to 0, and the tip lands at 29 instead of 106.
    const QPoint centre = anchor.center() - f.topLeft();
    switch (placement.edge) {
    case PopoverEdge::Below:
        placement.arrowTip = QPoint(std::clamp(centre.x(), inset, std::max(inset, f.width() - inset)), 0);
        break;
    case PopoverEdge::Above:
        placement.arrowTip = QPoint(std::clamp(centre.x(), inset, std::max(inset, f.width() - inset)), f.height());
        break;
    case PopoverEdge::Right:
        placement.arrowTip = QPoint(0, std::clamp(centre.y(), inset, std::max(inset, f.height() - inset)));
        break;
    case PopoverEdge::Left:
        placement.arrowTip = QPoint(f.width(), std::clamp(centre.y(), inset, std::max(inset, f.height() - inset)));
        break;
    }
    return placement;
}

Popover::Popover(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::Window);
}

void Popover::setContentWidget(QWidget *content)
{
    // Setting the same widget again must not delete it. deleteLater lets a content widget be
    // replaced from one of its own handlers.
    if (content_ && content_ != content)
        content_->deleteLater();
    content_ = content;
    if (content_)
        content_->setParent(this);
}

QSize Popover::contentSizeOf(const QWidget *content)
{
    if (!content)
        return QSize(0, 0);
    QSize size = content->sizeHint();
    if (!size.isValid())
        size = content->size();
    return size.expandedTo(content->minimumSize()).boundedTo(content->maximumSize());
}

void Popover::showRelativeTo(const QRect &anchor, QWidget *anchorWidget, PopoverEdge edge)
{
    const QRect global = anchorWidget ? QRect(anchorWidget->mapToGlobal(anchor.topLeft()), anchor.size()) : anchor;
    QScreen *screen = anchorWidget && anchorWidget->screen() ? anchorWidget->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    const QSize contentSize = contentSizeOf(content_);
    placement_ = placePopover(global, contentSize, area, edge);
    if (content_) {
        // Only an arrow at the top or left pushes the content along; otherwise the extra length
        // lies beyond it.
        QPoint origin(kMargin, kMargin);
        if (placement_.edge == PopoverEdge::Below)
            origin.ry() += kArrowSize;
        else if (placement_.edge == PopoverEdge::Right)
            origin.rx() += kArrowSize;
        content_->setGeometry(QRect(origin, contentSize));
    }
    setGeometry(placement_.frame);
    // Without a compositing window manager the transparent corners would show black.
    setMask(QRegion(shape().toFillPolygon().toPolygon()));
    show();
    raise();
}

QPainterPath Popover::shape() const
{
    // Half a pixel inward, the 1-pixel outline falls on whole pixels instead of straddling two and
    // being cut at the window's edge.
    QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPointF tip = QPointF(placement_.arrowTip);
    QPolygonF arrow;
    const qreal a = kArrowSize;
    switch (placement_.edge) {
    case PopoverEdge::Below:
        body.setTop(body.top() + a);
        // The base reaches one pixel into the body so that united() merges both into one outline
        // with no line between them.
        arrow << tip << QPointF(tip.x() - a, body.top() + 1) << QPointF(tip.x() + a, body.top() + 1);
        break;
    case PopoverEdge::Above:
        body.setBottom(body.bottom() - a);
        arrow << tip << QPointF(tip.x() - a, body.bottom() - 1) << QPointF(tip.x() + a, body.bottom() - 1);
        break;
    case PopoverEdge::Right:
        body.setLeft(body.left() + a);
        arrow << tip << QPointF(body.left() + 1, tip.y() - a) << QPointF(body.left() + 1, tip.y() + a);
        break;
    case PopoverEdge::Left:
        body.setRight(body.right() - a);
        arrow << tip << QPointF(body.right() - 1, tip.y() - a) << QPointF(body.right() - 1, tip.y() + a);
        break;
    }
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    QPainterPath arrowPath;
    arrowPath.addPolygon(arrow);
    arrowPath.closeSubpath();
    path = path.united(arrowPath);
    return path;
}

void Popover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    painter.fillPath(path, grey(0.16, 0.96));
    painter.setPen(QPen(grey(0.35), 1));
    painter.drawPath(path);
}

void Popover::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Filtering on qApp sees events for the program's other windows too, which a filter on this
    // widget would not.
    qApp->installEventFilter(this);
    activateWindow();
    setFocus();
}

void Popover::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
    if (closedHandler_)
        closedHandler_();
}

void Popover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        hide();
    else
        QWidget::keyPressEvent(event);
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        // Receivers that are not widgets, such as the native window objects Qt also sends presses
        // to, are skipped. Child widgets inside the content report this popover as their window,
        // so presses on them leave it open.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() != this)
            hide();
        break;
    case QEvent::ApplicationStateChange:
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            hide();
        break;
    default:
        break;
    }
    // Nothing is swallowed: the press that closes the popover still reaches the widget under it.
    return false;
}

} // namespace kv::ui

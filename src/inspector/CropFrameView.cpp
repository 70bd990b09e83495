/*
 * Turns mouse and arrow-key input into a new crop rectangle and draws it with its handles and
 * guides. A press chooses between moving and resizing and records the starting frame; resize steps
 * work from that record, so mouseDown must come before mouseDragged and mouseUp. Moves go to the
 * base class, resizes through motioncrop::cropResize, and both end in report, which tells the
 * delegate. The frame includes the handle margin, which is added when a crop rectangle comes in
 * and taken off when it goes out. A frame change also repaints the shade, which reads the crop
 * back from this view.
 */
#include "inspector/CropFrameView.h"

#include "platform/ui/Accessibility.h"
#include "inspector/MotionCropGeometry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using motioncrop::kCropHandleMargin;

namespace {

constexpr double kBand = 12; // the resize bands: 6 outside to 6 inside the crop edge

} // namespace

CropFrameView::CropFrameView(QWidget *parent) : LimitedDraggingView(parent)
{
    setAccessibleName(QStringLiteral("Crop frame"));
    kv::ui::setAccessibleRole(this, QAccessible::Canvas);
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves arrive only while a button is down, and the cursor could not change
    // as the pointer passes over the bands.
    setMouseTracking(true);
}

void CropFrameView::setLimitedRect(const QRectF &pictureRect)
{
    // A picture at (0, 0) of 400 by 300 gives a limit at (-6, -6) of 412 by 312, so the crop can
    // reach the picture's edge while its handles stick out.
    const double m = kCropHandleMargin;
    LimitedDraggingView::setLimitedRect(pictureRect.adjusted(-m, -m, m, m));
}

void CropFrameView::setDisplayRect(const QRectF &crop)
{
    // A crop without height keeps the previous ratio, which avoids a division by zero.
    if (crop.height() > 0)
        dCropRatio_ = crop.width() / crop.height();
    const double m = kCropHandleMargin;
    setFrame(crop.adjusted(-m, -m, m, m));
}

QRectF CropFrameView::getDisplayRect() const
{
    const double m = kCropHandleMargin;
    return frame().adjusted(m, m, -m, -m);
}

void CropFrameView::updateDisplayForFree()
{
    bCustomized_ = true;
}

void CropFrameView::updateDisplayForRatio(double ratio)
{
    // With the flag off, mouseDragged tells cropResize to hold the ratio and no longer recomputes
    // it from the frame.
    bCustomized_ = false;
    dCropRatio_ = ratio;
    setFrame(motioncrop::cropFitRatio(frame(), rctLimitedRect(), ratio));
    update();
}

// Resets the drag state and goes back to free resizing at ratio 1. The frame, limit, guides and
// delegate stay, and no repaint is requested.
void CropFrameView::clear()
{
    enumMouseDragType_ = 0;
    enumResizeType_ = 0;
    enumStationaryPointType_ = 0;
    dCropRatio_ = 1.0;
    bCustomized_ = true;
    bIsDragging_ = false;
    pntLastPointInWindow_ = QPointF();
    pntLastViewOriginInWindow_ = QPointF();
    rctLastSelfFrame_ = QRectF();
    pntOffsetToBoundary_ = QPointF();
}

void CropFrameView::setGuides(bool centerLines, bool diagonals, bool thirds)
{
    bCanDrawCenterLines_ = centerLines;
    bCanDrawDiagonals_ = diagonals;
    bCanDrawTrisectionLines_ = thirds;
    update();
}

void CropFrameView::report()
{
    if (oDelegate_) {
        oDelegate_->updateCropRatioRectInformation();
        oDelegate_->setCropRectDisplayOnSuperview();
    }
    update();
}

void CropFrameView::frameDidChange()
{
    if (watcher_)
        watcher_->update();
}

void CropFrameView::mouseDown(const QPointF &point)
{
    bIsDragging_ = true;
    pntLastPointInWindow_ = point;
    rctLastSelfFrame_ = frame();
    pntOffsetToBoundary_ = QPointF();
    pntLastViewOriginInWindow_ = frame().topLeft();
    const QPointF p = point - pntLastViewOriginInWindow_;
    const double w = frame().width(), h = frame().height();
    // Inside the bands moves; a press exactly on a band's inner line moves too.
    const bool nearX = p.x() < kBand || p.x() > w - kBand, nearY = p.y() < kBand || p.y() > h - kBand;
    if (!nearX && !nearY) {
        enumMouseDragType_ = 0;
        LimitedDraggingView::mouseDown(point);
    } else {
        enumMouseDragType_ = 1;
        // The distance from the press to the frame's edge: 4 points in from the left gives -4.
        // Drags add it to the pointer, so the edge itself is compared with the starting frame.
        const double ox = p.x() < kBand ? -p.x() : w - p.x(), oy = p.y() < kBand ? -p.y() : h - p.y();
        if (nearX && nearY) {
            enumResizeType_ = 0;
            pntOffsetToBoundary_ = QPointF(ox, oy);
        } else if (nearX) {
            enumResizeType_ = 1;
            pntOffsetToBoundary_ = QPointF(ox, 0);
        } else {
            enumResizeType_ = 2;
            pntOffsetToBoundary_ = QPointF(0, oy);
        }
        // The fixed corner lies opposite the pressed quarter: 0 is bottom left, 1 top left, 2 top
        // right, 3 bottom right, with y running up. An edge press gets one too, from the half it
        // falls in.
        if (p.x() <= w / 2 && p.y() <= h / 2)
            enumStationaryPointType_ = 2;
        else if (p.x() <= w / 2 && p.y() >= h / 2)
            enumStationaryPointType_ = 3;
        else if (p.x() >= w / 2 && p.y() >= h / 2)
            enumStationaryPointType_ = 0;
        else
            enumStationaryPointType_ = 1;
    }
    update();
}

void CropFrameView::mouseDragged(const QPointF &point)
{
    if (!bIsDragging_)
        return;
    if (enumMouseDragType_ == 0) {
        LimitedDraggingView::mouseDragged(point);
    } else {
        // Measured from the press, not from the last step, and applied to the frame saved there,
        // so steps do not add up.
        const QPointF d = point - pntLastPointInWindow_;
        double gw = enumResizeType_ == 2 ? 0 : std::abs(d.x());
        double gh = enumResizeType_ == 1 ? 0 : std::abs(d.y());
        const QPointF q = point + pntOffsetToBoundary_, o = pntLastViewOriginInWindow_;
        const QRectF F = rctLastSelfFrame_;
        const bool fromRight = enumStationaryPointType_ <= 1; // fixed corner on the left
        const bool fromTop = enumStationaryPointType_ == 0 || enumStationaryPointType_ == 3; // fixed at the bottom
        // Growth turns negative once the dragged edge is inside its starting place. With a frame
        // from x = 100 to 300 fixed at the left, a press at 296 has offset 4; dragging to 286 puts
        // the edge at 290, short of 300, so gw becomes -10.
        if (fromRight ? o.x() + F.width() > q.x() : q.x() > o.x())
            gw = -gw;
        if (fromTop ? o.y() + F.height() > q.y() : q.y() > o.y())
            gh = -gh;
        // When cropResize gives no result, the frame stays as the last step left it.
        if (const auto resized =
                motioncrop::cropResize(F, rctLimitedRect(), gw, gh, dCropRatio_, !bCustomized_, enumStationaryPointType_))
            setFrame(*resized);
        // The ratio is the crop's, not the frame's: a frame of 212 by 112 gives 200 / 100 = 2. The
        // test keeps the divisor above zero.
        if (bCustomized_ && frame().height() > 2 * kCropHandleMargin)
            dCropRatio_ = (frame().width() - 2 * kCropHandleMargin) / (frame().height() - 2 * kCropHandleMargin);
    }
    report();
}

void CropFrameView::mouseUp(const QPointF &point)
{
    if (!bIsDragging_)
        return;
    bIsDragging_ = false;
    // A move takes the release point as one last step; a resize keeps the frame from its last drag
    // step.
    if (enumMouseDragType_ == 0) {
        LimitedDraggingView::mouseDragged(point);
        report();
    }
    pntLastPointInWindow_ = QPointF();
    pntLastViewOriginInWindow_ = QPointF();
    rctLastSelfFrame_ = frame();
    LimitedDraggingView::mouseUp(point);
    update();
}

// Other keys return before anything changes, so keyPressEvent can hand them to QWidget. Y runs up,
// so Down subtracts.
bool CropFrameView::nudge(int key)
{
    QPointF offset;
    switch (key) {
    case Qt::Key_Left: offset = QPointF(-1, 0); break;
    case Qt::Key_Right: offset = QPointF(1, 0); break;
    case Qt::Key_Down: offset = QPointF(0, -1); break;
    case Qt::Key_Up: offset = QPointF(0, 1); break;
    default: return false;
    }
    inspectNewFrame(frame().translated(offset));
    // A nudge is an edit like a drag: the record and the shade follow it.
    report();
    return true;
}

// --- drawing -------------------------------------------------------------------------------

void CropFrameView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    beginYUp(painter);
    const double w = frame().width(), h = frame().height(), m = kCropHandleMargin;
    const QRectF crop(m, m, w - 2 * m, h - 2 * m);
    QPen guide(Qt::white, 1);
    guide.setDashPattern({5, 3});
    painter.setPen(guide);
    // Centre lines: always with the flag, else as a hint while the crop is centred on that axis.
    const QPointF limitCentre = rctLimitedRect().center() - frame().topLeft();
    // limitCentre is relative to this frame. With a frame 212 wide, the hint shows while it lies
    // between 105 and 107, less than a point off centre.
    if (bCanDrawCenterLines_ || (limitCentre.x() > w / 2 - 1 && limitCentre.x() < w / 2 + 1))
        painter.drawLine(QPointF(w / 2, m), QPointF(w / 2, h - m));
    if (bCanDrawCenterLines_ || (limitCentre.y() > h / 2 - 1 && limitCentre.y() < h / 2 + 1))
        painter.drawLine(QPointF(m, h / 2), QPointF(w - m, h / 2));
    if (bCanDrawDiagonals_) {
        painter.drawLine(QPointF(m, m), QPointF(w - m, h - m));
        painter.drawLine(QPointF(m, h - m), QPointF(w - m, m));
    }
    if (bCanDrawTrisectionLines_)
        for (double t : {0.333, 0.667}) {
            painter.drawLine(QPointF(m, m + t * crop.height()), QPointF(m + crop.width(), m + t * crop.height()));
            painter.drawLine(QPointF(m + t * crop.width(), m), QPointF(m + t * crop.width(), m + crop.height()));
        }
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(crop);
    painter.setPen(Qt::NoPen);
    // The order matches the values of enumStationaryPointType_, so index i finds the fixed corner
    // and paints it yellow during a resize. Change it only together with mouseDown.
    const QPointF corners[4] = {{m, m}, {m, h - m}, {w - m, h - m}, {w - m, m}};
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(QColor(255, 255, 255, 153));
        painter.drawEllipse(corners[i], 6, 6);
        const bool fixed = bIsDragging_ && enumMouseDragType_ == 1 && enumStationaryPointType_ == i;
        painter.setBrush(fixed ? QColor(255, 255, 0) : QColor(0, 255, 0, 153));
        painter.drawEllipse(corners[i], 4, 4);
    }
    painter.setBrush(QColor(255, 59, 48));
    painter.drawEllipse(QPointF(w / 2, h / 2), 6, 6);
}

void CropFrameView::resetCursorRects(const QPointF &p)
{
    const double w = frame().width(), h = frame().height();
    // The 12s repeat kBand and must change with it, or the cursor would promise a resize where a
    // press moves. Y runs up, so (0, 0) is the bottom left corner.
    const auto in = [&](double x, double y, double cw, double ch) { return QRectF(x, y, cw, ch).contains(p); };
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (bIsDragging_ && enumMouseDragType_ == 0)
        shape = Qt::ClosedHandCursor;
    else if (in(0, 0, 12, 12) || in(w - 12, h - 12, 12, 12))
        shape = Qt::SizeBDiagCursor;
    else if (in(0, h - 12, 12, 12) || in(w - 12, 0, 12, 12))
        shape = Qt::SizeFDiagCursor;
    else if (in(0, 12, 12, h - 24) || in(w - 12, 12, 12, h - 24))
        shape = Qt::SizeHorCursor;
    else if (in(12, 0, w - 24, 12) || in(12, h - 12, w - 24, 12))
        shape = Qt::SizeVerCursor;
    setCursor(shape);
}

void CropFrameView::keyPressEvent(QKeyEvent *event)
{
    if (!nudge(event->key()))
        QWidget::keyPressEvent(event);
}

void CropFrameView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    LimitedDraggingView::mousePressEvent(event);
}

void CropFrameView::mouseMoveEvent(QMouseEvent *event)
{
    LimitedDraggingView::mouseMoveEvent(event);
    // Done after the base class has handled the move, so the cursor is chosen from the frame as it
    // now stands.
    resetCursorRects(yUpPoint(event->position()));
}

// --- shade ---------------------------------------------------------------------------------

void CropDisplayView::setVWatchedCropFrameView(CropFrameView *view)
{
    watched_ = view;
    // Lets the crop view repaint this shade when its frame changes. With a null view, the whole
    // bounds are darkened.
    if (view)
        view->setFrameWatcher(this);
    update();
}

void CropDisplayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    beginYUp(painter);
    QPainterPath shade;
    // Under the odd-even rule a point inside both rectangles counts twice and stays unfilled,
    // which cuts the crop out of the shade.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(bounds());
    if (watched_)
        shade.addRect(watched_->getDisplayRect());
    painter.fillPath(shade, QColor(0, 0, 0, 128));
}

/*
 * Keeps a start and an end rectangle and lets mouse and keys move or resize them, painting the
 * result over the picture. A press picks the frame and the kind of drag and stores a snapshot,
 * each drag computes the chosen frame from it through the motion rules, and the release asks the
 * delegate to write the frames back. Keys do all of this in one call. Loading and resetting frames
 * read the picture rectangle and the output size, so both must be set first.
 */
#include "inspector/MotionEditView.h"

#include "platform/ui/Accessibility.h"
#include "platform/picture/TextRaster.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace motioncrop;

MotionEditView::MotionEditView(QWidget *parent) : YUpFrameView(parent)
{
    setAccessibleName(QStringLiteral("Motion frames"));
    kv::ui::setAccessibleRole(this, QAccessible::Canvas);
    setFocusPolicy(Qt::ClickFocus); // keys after a click
    setMouseTracking(true);         // the resize cursors follow the pointer
}

// A size without height counts as square, which keeps this division away from zero; 1280 x 720
// gives about 1.78.
double MotionEditView::outputAspect() const
{
    return szDisplaySize_.height() > 0 ? szDisplaySize_.width() / szDisplaySize_.height() : 1;
}

void MotionEditView::setClStartColor(const QColor &color)
{
    clStartColor_ = color;
    update();
}

void MotionEditView::setClEndColor(const QColor &color)
{
    clEndColor_ = color;
    update();
}

void MotionEditView::updateDisplaySize(const QSizeF &size)
{
    szDisplaySize_ = size;
    const double a = outputAspect();
    rctStartFrame_ = reshapeToAspect(rctStartFrame_, rctWatchedFrame_, a);
    rctEndFrame_ = reshapeToAspect(rctEndFrame_, rctWatchedFrame_, a);
    update();
}

void MotionEditView::updateWithMotionStatusStart(const _MotionStatus_ &start, const _MotionStatus_ &end)
{
    const MotionFrames frames = framesFromFraming(start, end, rctWatchedFrame_, outputAspect());
    rctStartFrame_ = frames.start;
    rctEndFrame_ = frames.end;
    update();
}

void MotionEditView::reset()
{
    // Both frames start as the whole picture rectangle, and updateDisplaySize, called with the
    // unchanged size, then brings them to the output's proportions. The arrow comes after that
    // because it reads the final centres.
    rctStartFrame_ = rctWatchedFrame_;
    rctEndFrame_ = rctWatchedFrame_;
    updateDisplaySize(szDisplaySize_);
    makeArrowVector();
    didChangeToCustomStatus();
}

void MotionEditView::makeArrowVector()
{
    // Points from the end centre back to the start centre, scaled to length 5. Centres (100, 100)
    // and (130, 140) give d = (-30, -40), length 50, and so (-3, -4). Coinciding centres have no
    // direction and take (-5, 0) instead of dividing by zero.
    const QPointF d = rctStartFrame_.center() - rctEndFrame_.center();
    const double length = std::hypot(d.x(), d.y());
    szArrowVector_ = length > 0 && std::isfinite(length) ? d * (5 / length) : QPointF(-5, 0);
}

void MotionEditView::didChangeToCustomStatus()
{
    if (oDelegate_)
        oDelegate_->didChangeToCustomStatus();
}

void MotionEditView::updateMotionStatusInfomation()
{
    if (oDelegate_)
        oDelegate_->updateMotionStatusInfomation();
}

void MotionEditView::changed()
{
    makeArrowVector();
    update();
}

void MotionEditView::mouseDown(const QPointF &point)
{
    bHavingDragged_ = false;
    // The chosen frame can also be grabbed up to 6 points outside its edge, where its corner marks
    // are drawn; the other frame only within itself.
    const QRectF startHit = enumMotionFrameType_ == 0 ? rctStartFrame_.adjusted(-6, -6, 6, 6) : rctStartFrame_;
    const QRectF endHit = enumMotionFrameType_ == 1 ? rctEndFrame_.adjusted(-6, -6, 6, 6) : rctEndFrame_;
    const bool inStart = startHit.contains(point), inEnd = endHit.contains(point);
    bIsValidAction_ = inStart || inEnd;
    bIsOverlapPart_ = inStart && inEnd;
    // A point in just one frame chooses that frame. In the overlap the choice stands for now, so a
    // drag there moves the frame already chosen; mouseUp switches if no drag came.
    if (inStart != inEnd)
        enumMotionFrameType_ = inStart ? 0 : 1;
    if (bIsValidAction_) {
        const QRectF R = enumMotionFrameType_ == 0 ? startHit : endHit;
        // 0 moves, 1 resizes by the width, 2 by the height. The side strips span the full height
        // of R, so corners count as sides. With a chosen frame whose left edge is at 100, the left
        // strip runs from 94 to 106.
        if (R.adjusted(12, 12, -12, -12).contains(point))
            enumDragFrameType_ = 0;
        else if (QRectF(R.x(), R.y(), 12, R.height()).contains(point) ||
                 QRectF(R.right() - 12, R.y(), 12, R.height()).contains(point))
            enumDragFrameType_ = 1;
        else
            enumDragFrameType_ = 2;
    }
    pntTempPoint_ = point;
    rctTempFrame_ = chosenFrame();
    pntTempCenter_ = rctTempFrame_.center();
    update();
}

void MotionEditView::mouseDragged(const QPointF &point)
{
    if (!bIsValidAction_)
        return;
    // The flag is set before the report, so a series of drags announces the change to custom
    // motion once, until the flag is cleared from outside.
    if (!bIsCustomStatus_) {
        bIsCustomStatus_ = true;
        didChangeToCustomStatus();
    }
    bHavingDragged_ = true;
    const double a = outputAspect();
    if (enumDragFrameType_ == 0) {
        // The offset is taken from the press point and applied to the snapshot, so a correction by
        // motionOriginRule does not add up from one event to the next.
        chosenFrame() = motionOriginRule(rctTempFrame_.translated(point - pntTempPoint_), bounds().size());
    } else {
        double w, h;
        // The pointer's distance from the centre is half the new side, and the aspect gives the
        // other: 80 points sideways at 16:9 make 160 x 90.
        if (enumDragFrameType_ == 1) {
            w = 2 * std::abs(point.x() - pntTempCenter_.x());
            h = w / a;
        } else {
            h = 2 * std::abs(point.y() - pntTempCenter_.y());
            w = h * a;
        }
        const QRectF resized(pntTempCenter_.x() - w / 2, pntTempCenter_.y() - h / 2, w, h);
        chosenFrame() = motionOriginRule(motionSizeRule(resized, a), bounds().size());
        // The rules may have shifted the frame, so the next drag event measures from the centre it
        // really has.
        pntTempCenter_ = chosenFrame().center();
    }
    changed();
}

void MotionEditView::mouseUp()
{
    if (!bIsValidAction_)
        return;
    bIsValidAction_ = false;
    // A click without a drag in the overlap swaps the choice, which makes a frame lying under the
    // other reachable.
    if (bIsOverlapPart_ && !bHavingDragged_) {
        enumMotionFrameType_ = 1 - enumMotionFrameType_;
        update();
    }
    updateMotionStatusInfomation();
    pntTempPoint_ = QPointF();
    rctTempFrame_ = QRectF();
}

bool MotionEditView::keyDown(int key)
{
    const double a = outputAspect();
    // The shorter side gets a step of 1 and the longer one follows the aspect, so growing keeps
    // the proportions. At 16:9 the step is about (1.78, 1), and "+" adds about 3.56 x 2 in all.
    const QPointF step = a >= 1 ? QPointF(a, 1) : QPointF(1, 1 / a);
    rctTempFrame_ = chosenFrame();
    QPointF move;
    double grow = 0;
    switch (key) {
    case Qt::Key_Left: move = QPointF(-1, 0); break;
    case Qt::Key_Right: move = QPointF(1, 0); break;
    case Qt::Key_Down: move = QPointF(0, -1); break;
    case Qt::Key_Up: move = QPointF(0, 1); break;
    case Qt::Key_Equal:
    case Qt::Key_Plus: grow = 1; break;
    case Qt::Key_Minus: grow = -1; break;
    default: rctTempFrame_ = QRectF(); return false;
    }
    if (grow != 0)
        chosenFrame() = motionSizeRule(
            rctTempFrame_.adjusted(-grow * step.x(), -grow * step.y(), grow * step.x(), grow * step.y()), a);
    else
        chosenFrame() = motionOriginRule(rctTempFrame_.translated(move), bounds().size());
    rctTempFrame_ = QRectF();
    // A key has no release step, so each handled press both reports the change and requests the
    // write.
    didChangeToCustomStatus();
    updateMotionStatusInfomation();
    changed();
    return true;
}

// --- drawing -------------------------------------------------------------------------------

void MotionEditView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    beginYUp(painter);
    QPainterPath shade;
    // With the odd-even rule the area inside both rectangles stays unfilled, which leaves the
    // chosen frame clear.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(bounds());
    shade.addRect(enumMotionFrameType_ == 0 ? rctStartFrame_ : rctEndFrame_);
    painter.fillPath(shade, QColor(0, 0, 0, 128));
    // The chosen frame is drawn second so that it lies on top where the two cross.
    drawMotionFrameOf(painter, 1 - enumMotionFrameType_);
    drawMotionFrameOf(painter, enumMotionFrameType_);
    drawChoosenFrameCorners(painter);
    drawCentersLine(painter);
}

void MotionEditView::drawMotionFrameOf(QPainter &painter, int which) const
{
    const QRectF f = which == 0 ? rctStartFrame_ : rctEndFrame_;
    const QColor color = which == 0 ? clStartColor_ : clEndColor_;
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(f);
    const QPointF c = f.center();
    painter.drawLine(c, c + QPointF(12, 0));
    painter.drawLine(c, c + QPointF(0, 12));
    painter.drawLine(c, c - QPointF(12, 0));
    painter.drawLine(c, c - QPointF(0, 12));
    // The label inside the lower-left corner, drawn upright.
    painter.save();
    painter.translate(f.x() + 2, f.y());
    painter.scale(1, -1);
    QFont font = kv::systemFont(10);
    painter.setFont(font);
    // After the flip y grows downwards, so the negative descent lifts the baseline off the frame's
    // lower edge.
    painter.drawText(QPointF(0, -QFontMetricsF(font).descent()), which == 0 ? QStringLiteral("Start")
                                                                            : QStringLiteral("End"));
    painter.restore();
}

void MotionEditView::drawChoosenFrameCorners(QPainter &painter) const
{
    const QRectF f = (enumMotionFrameType_ == 0 ? rctStartFrame_ : rctEndFrame_).adjusted(-6, -6, 6, 6);
    painter.setPen(QPen(enumMotionFrameType_ == 0 ? clStartColor_ : clEndColor_, 1));
    // dx and dy are signs that turn both arms of a mark back towards the frame's inside.
    const auto corner = [&](QPointF p, double dx, double dy) {
        painter.drawLine(p, p + QPointF(12 * dx, 0));
        painter.drawLine(p, p + QPointF(0, 12 * dy));
    };
    corner(QPointF(f.left(), f.top()), 1, 1);      // lower-left (y-up: top() is the lower edge)
    corner(QPointF(f.left(), f.bottom()), 1, -1);  // upper-left
    corner(QPointF(f.right(), f.bottom()), -1, -1); // upper-right
    corner(QPointF(f.right(), f.top()), -1, 1);    // lower-right
}

void MotionEditView::drawCentersLine(QPainter &painter) const
{
    const QPointF S = rctStartFrame_.center(), E = rctEndFrame_.center();
    const QPointF v = szArrowVector_;
    painter.setPen(QPen(QColor(255, 255, 0), 2));
    painter.drawLine(S, E);
    // The tip is at the end centre, the base 10 points back towards the start. n is v turned by a
    // right angle, so the base is 10 wide: v = (-3, -4) gives n = (-4, 3).
    const QPointF B = E + 2 * v, n(v.y(), -v.x());
    QPainterPath head;
    head.moveTo(E);
    head.lineTo(B + n);
    head.lineTo(B - n);
    head.closeSubpath();
    painter.fillPath(head, QColor(255, 255, 0));
}

// --- events --------------------------------------------------------------------------------

void MotionEditView::customizeCursors(const QPointF &p)
{
    const QRectF f = enumMotionFrameType_ == 0 ? rctStartFrame_ : rctEndFrame_;
    // Corner squares are tested first, and the edge strips begin 6 points past each corner, so the
    // two do not compete.
    const auto square = [&](double x, double y) { return QRectF(x - 6, y - 6, 12, 12).contains(p); };
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (square(f.left(), f.top()) || square(f.right(), f.bottom()))
        shape = Qt::SizeBDiagCursor; // lower-left and upper-right
    else if (square(f.left(), f.bottom()) || square(f.right(), f.top()))
        shape = Qt::SizeFDiagCursor;
    else if (QRectF(f.x() - 6, f.y() + 6, 12, f.height() - 12).contains(p) ||
             QRectF(f.right() - 6, f.y() + 6, 12, f.height() - 12).contains(p))
        shape = Qt::SizeHorCursor;
    else if (QRectF(f.x() + 6, f.y() - 6, f.width() - 12, 12).contains(p) ||
             QRectF(f.x() + 6, f.bottom() - 6, f.width() - 12, 12).contains(p))
        shape = Qt::SizeVerCursor;
    setCursor(shape);
}

void MotionEditView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    mouseDown(yUpPoint(event->position()));
}

void MotionEditView::mouseMoveEvent(QMouseEvent *event)
{
    // The drag comes before the cursor update, so the shape is judged against the frame's new
    // place. Moves without the button only update the cursor.
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(yUpPoint(event->position()));
    customizeCursors(yUpPoint(event->position()));
}

void MotionEditView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseUp();
}

void MotionEditView::keyPressEvent(QKeyEvent *event)
{
    if (!keyDown(event->key()))
        QWidget::keyPressEvent(event); // other keys go on to the next responder
}

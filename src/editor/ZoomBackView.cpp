/*
 * Keeps a zoom value within a range and lets the user change it by two buttons, a draggable knob
 * or a screen reader. A press goes to ZoomSliderModel in y-up coordinates, which finds the area
 * hit and updates the value; the view then redraws and tells its receiver through report.
 * knobPressed_ links press, move and release, so moves count only after a press on the knob track.
 * Setting the value or the minimum from code redraws without reporting.
 */
#include "editor/ZoomBackView.h"

#include "platform/ui/NamedImage.h"
#include "platform/ui/UiGeometry.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

void ZoomSliderModel::setMinValue_(float value)
{
    min_ = value;
    if (value_ < min_)
        value_ = min_;
}

void ZoomSliderModel::setMaxValue_(float value)
{
    max_ = value;
    if (value_ > max_)
        value_ = max_;
}

void ZoomSliderModel::setFloatValue_(float value)
{
    value_ = value;
    if (value_ >= max_)
        value_ = max_;
    // The minimum is applied last, so it wins if the range is ever inverted.
    if (value_ <= min_)
        value_ = min_;
}

float ZoomSliderModel::valueForPointX(float x) const
{
    // The inverse of knobCentreX: with a range of 0.4 to 1, x = 72.5 lies halfway along the track
    // and gives 0.7. An x outside 35 to 110 gives an end of the range.
    const float r = std::clamp((x - kTrackStart) / kTrackLength, 0.0f, 1.0f);
    return min_ + (max_ - min_) * r;
}

float ZoomSliderModel::knobCentreX() const
{
    // A range of zero width puts the knob at the start instead of dividing by zero.
    const float range = max_ - min_;
    return range > 0 ? (value_ - min_) / range * kTrackLength + kTrackStart : kTrackStart;
}

std::optional<float> ZoomSliderModel::press(const QPointF &point, bool *grabbed)
{
    *grabbed = false;
    // The left button is tested before the track because their areas overlap from x = 20 to 23; a
    // press there is a step down, not a grab.
    if (leftBtnRect().contains(point)) {
        setFloatValue_(value_ - (max_ - min_) * kStepShare);
        return value_;
    }
    if (rightBtnRect().contains(point)) {
        setFloatValue_(value_ + (max_ - min_) * kStepShare);
        return value_;
    }
    if (inRect().contains(point)) {
        *grabbed = true;
        // The knob jumps to the press. The area is wider than the knob's travel, so x from 20 to
        // 35 gives the minimum and 110 to 118 the maximum.
        setFloatValue_(valueForPointX(float(point.x())));
        return value_;
    }
    return std::nullopt;
}

ZoomBackView::ZoomBackView(QWidget *parent)
    : QWidget(parent), back_(kv::ui::NamedImage::image(QStringLiteral("ZoomBackImage.png"))),
      knob_(kv::ui::NamedImage::image(QStringLiteral("ZoonProgressBtn.png"))),
      knobPressed2_(kv::ui::NamedImage::image(QStringLiteral("ZoonProgressBtn2.png")))
{
    // The hit areas are fixed in the view's coordinates and drawn by its picture at this
    // size; a stretched picture would move the marks off their areas.
    setFixedSize(kWidth, kHeight);
    setAccessibleName(QStringLiteral("Zoom"));
}

QList<kv::ui::AccessiblePart> ZoomBackView::accessibleParts() const
{
    const auto qtRect = [this](const QRectF &yUp) { return kv::ui::flipRect(yUp, height()).toAlignedRect(); };
    return {{QStringLiteral("Zoom Out"), QAccessible::Button, qtRect(ZoomSliderModel::leftBtnRect())},
            {QStringLiteral("Zoom In"), QAccessible::Button, qtRect(ZoomSliderModel::rightBtnRect())}};
}

std::optional<kv::ui::AccessibleRange> ZoomBackView::accessibleRange() const
{
    return kv::ui::AccessibleRange{model_.minValue_(), model_.maxValue_(), model_.floatValue_()};
}

void ZoomBackView::setAccessibleValue(double value)
{
    // The model clamps first, so the owner hears the value that was kept, not the one asked for.
    model_.setFloatValue_(float(value));
    report(model_.floatValue_());
}

void ZoomBackView::setFloatValue_(float value)
{
    // No report here, so the owner can call this from its own receiver without starting a loop.
    model_.setFloatValue_(value);
    update();
}

void ZoomBackView::setMinValue_(float value)
{
    model_.setMinValue_(value);
    update();
}

QPointF ZoomBackView::yUp(const QPointF &qtPoint) const
{
    return QPointF(qtPoint.x(), height() - qtPoint.y());
}

void ZoomBackView::report(float value)
{
    update();
    if (changeSlideZoomValue_)
        changeSlideZoomValue_(value);
}

void ZoomBackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!back_.isNull())
        painter.drawImage(QPointF(0, 0), back_);
    // Without a pressed picture the ordinary knob is drawn during a drag too.
    const QImage &knob = knobPressed_ && !knobPressed2_.isNull() ? knobPressed2_ : knob_;
    if (knob.isNull())
        return;
    const qreal c = model_.knobCentreX();
    // One pixel left of centred: a knob 10 wide with its centre value at 35 is drawn from 29 to
    // 39.
    const qreal x = c - (knob.width() / 2.0 + 1);
    const qreal yUpBottom = (height() - knob.height()) / 2.0;
    painter.drawImage(QPointF(x, height() - yUpBottom - knob.height()), knob);
}

void ZoomBackView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    bool grabbed = false;
    const auto value = model_.press(yUp(event->position()), &grabbed);
    // A button press leaves this false, so moving the mouse afterwards does not drag the knob.
    knobPressed_ = grabbed;
    if (value)
        report(*value);
}

void ZoomBackView::mouseMoveEvent(QMouseEvent *event)
{
    if (!knobPressed_)
        return;
    // Only x matters, and it is the same in both coordinate systems, so the point needs no flip.
    model_.setFloatValue_(model_.valueForPointX(float(event->position().x())));
    report(model_.floatValue_());
}

void ZoomBackView::mouseReleaseEvent(QMouseEvent *)
{
    knobPressed_ = false;
    update();
}

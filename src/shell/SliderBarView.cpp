/*
 * Carries a press or drag in the ruler band to the delegate and draws the line where the owner
 * last put it. The band turns each event into the bar's y-up coordinates, SliderBarInput decides
 * whether it counts, and the resulting pixel goes through playVideoOnPixel() of the view and then
 * of the controller. Nothing on that path moves the line: that takes a call of setPlayPixel_().
 * Line and band hold each other through QPointer, so either may be destroyed first.
 */
#include "shell/SliderBarView.h"

#include "platform/ui/NamedImage.h"
#include "platform/ui/UiGeometry.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

QRectF SliderBarInput::rulerBand(const QSizeF &bounds)
{
    return QRectF(0, kRulerBandBottom, bounds.width(), bounds.height() - kRulerBandBottom);
}

std::optional<float> SliderBarInput::press(const QPointF &point, const QSizeF &bounds)
{
    // Bounds of 800 x 260 give a band from y 220 to 260. A bar 220 high or less gives an empty
    // band, which no press can hit.
    const QRectF band = rulerBand(bounds);
    // Half-open, as the platform's point-in-rectangle test: the top and right edges are out.
    if (band.isEmpty() || point.x() < band.left() || point.x() >= band.right() || point.y() < band.top()
        || point.y() >= band.bottom())
        return std::nullopt;
    canMouseDrag_ = true;
    return float(point.x() - 1);
}

std::optional<float> SliderBarInput::drag(const QPointF &point) const
{
    if (!canMouseDrag_)
        return std::nullopt;
    // Not clamped: x 0 reports -1, and a pointer past the right edge reports more than the bar's
    // width, so the delegate must expect both.
    return float(point.x() - 1);
}

SliderBarBand::SliderBarBand(SliderBarView *bar, QWidget *parent) : QWidget(parent), bar_(bar)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QStringLiteral("Play-head bar"));
}

QList<kv::ui::AccessiblePart> SliderBarBand::accessibleParts() const
{
    if (!bar_)
        return {};
    const int x = int(bar_->playPixel_()) + bar_->x() - this->x();
    return {{QStringLiteral("Play-head"), QAccessible::Graphic, QRect(x, 0, 3, height())}};
}

std::optional<kv::ui::AccessibleRange> SliderBarBand::accessibleRange() const
{
    if (!bar_)
        return std::nullopt;
    // The 4 keeps the upper end from falling below the minimum when the bar is very narrow.
    return kv::ui::AccessibleRange{SliderBarView::kMinPlayPixel, qreal(std::max(bar_->width(), 4)), bar_->playPixel_()};
}

void SliderBarBand::setAccessibleValue(double x)
{
    if (bar_)
        bar_->playVideoOnPixel(float(x));
}

QPointF SliderBarBand::barPoint(const QPointF &bandPoint) const
{
    if (!bar_)
        return bandPoint;
    // The two widgets share a parent, so the difference of their positions carries the point into
    // the bar; the flip then gives the upward y that SliderBarInput works in.
    const QPointF inBar = bandPoint + QPointF(pos() - bar_->pos());
    return kv::ui::flipPoint(inBar, bar_->height());
}

void SliderBarBand::mousePressEvent(QMouseEvent *event)
{
    if (bar_)
        bar_->pressAt(barPoint(event->position()));
    event->accept();
}

void SliderBarBand::mouseMoveEvent(QMouseEvent *event)
{
    if (bar_)
        bar_->dragTo(barPoint(event->position()));
    event->accept();
}

void SliderBarBand::mouseReleaseEvent(QMouseEvent *event)
{
    if (bar_)
        bar_->releaseMouse();
    event->accept();
}

SliderBarView::SliderBarView(const QRectF &frame, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    line_ = kv::ui::NamedImage::image(QStringLiteral("PlayLine.png"));
    band_ = new SliderBarBand(this, parent);
    // Needs band_ to exist already, since this call places both widgets.
    setFrameYUp(frame);
    raiseBar();
}

SliderBarView::~SliderBarView()
{
    // The band is a child of the parent, not of the bar, so it would otherwise stay behind. If the
    // parent deleted it first, the QPointer is null.
    if (band_)
        band_->deleteLater();
}

void SliderBarView::setFrameYUp(const QRectF &frame)
{
    frame_ = QRectF(frame.x(), 0, frame.width(), frame.height());
    // Read at the time of the call: after the parent changes height, the frame has to be set
    // again.
    const qreal parentHeight = parentWidget() ? parentWidget()->height() : frame_.height();
    const QRectF qtFrame = kv::ui::flipRect(frame_, parentHeight);
    setGeometry(qtFrame.toRect());
    if (band_) {
        // The band in the bar's y-up coordinates, then in the parent's Qt coordinates.
        const QRectF band = SliderBarInput::rulerBand(frame_.size()).translated(frame_.x(), 0);
        band_->setGeometry(kv::ui::flipRect(band, parentHeight).toRect());
    }
}

void SliderBarView::raiseBar()
{
    // The band goes first so that the line ends up above it; the line lets the mouse through, so
    // the band still gets its presses.
    if (band_)
        band_->raise();
    raise();
}

void SliderBarView::setPlayPixel_(float x)
{
    playPixel_value_ = std::max(x, kMinPlayPixel);
    update();
}

void SliderBarView::playVideoOnPixel(float x)
{
    if (delegate_)
        delegate_->playVideoOnPixel(x);
}

void SliderBarView::pressAt(const QPointF &point)
{
    if (const auto pixel = input_.press(point, frame_.size()))
        playVideoOnPixel(*pixel);
}

void SliderBarView::dragTo(const QPointF &point)
{
    if (const auto pixel = input_.drag(point))
        playVideoOnPixel(*pixel);
}

void SliderBarView::releaseMouse()
{
    input_.release();
}

void SliderBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF line = kv::ui::flipRect(QRectF(playPixel_value_, 0, 3, height()), height());
    if (!line_.isNull())
        painter.drawImage(line, line_);
}

SliderBarViewController::SliderBarViewController(const QRectF &frame, QWidget *contentView)
    : sliderBarView_(new SliderBarView(frame, contentView))
{
    sliderBarView_->setDelegate(this);
}

float SliderBarViewController::playPixel_() const
{
    // 0 means the view is gone; a living view returns at least 4.
    return sliderBarView_ ? sliderBarView_->playPixel_() : 0.0f;
}

void SliderBarViewController::setPlayPixel_(float x)
{
    if (sliderBarView_)
        sliderBarView_->setPlayPixel_(x);
}

void SliderBarViewController::playVideoOnPixel(float x)
{
    if (delegate_)
        delegate_->playVideoOnPixel(x);
}

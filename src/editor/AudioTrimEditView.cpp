/*
 * Draws the trim bar and turns mouse positions into rates. The event handlers first convert each
 * point to y-up; a press then picks what is grabbed, moves send the rate under the pointer to the
 * delegate, and a release ends the drag. The rates change only through the three setters, so a
 * drag shows on screen only once a new rate is set back. Painting, hit test and rate conversion
 * share one geometry, built from the marker's size and a travel width of the bar less one marker.
 */
#include "editor/AudioTrimEditView.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/NamedImage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
// The play marker's size when its picture is missing.
const QSizeF kDefaultBtnSize(12, 12);
} // namespace

AudioTrimEditView::AudioTrimEditView(QWidget *parent)
    : QWidget(parent), imgLeftTrim_(kv::ui::NamedImage::image(QStringLiteral("TrimLeft.png"))),
      imgRightTrim_(kv::ui::NamedImage::image(QStringLiteral("TrimRight.png"))),
      imgTrimBtn_(kv::ui::NamedImage::image(QStringLiteral("TrimPlaybtn.png"))),
      imgTrimBack_(kv::ui::NamedImage::image(QStringLiteral("ProcessBack.png"))),
      imgTrimArea_(kv::ui::NamedImage::image(QStringLiteral("TrimArea.png"))),
      btnSize_value_(imgTrimBtn_.isNull() ? kDefaultBtnSize : QSizeF(imgTrimBtn_.size()))
{
    setAccessibleName(QStringLiteral("Trim"));
    kv::ui::setAccessibleRole(this, QAccessible::Canvas);
}

// The clamp uses the right rate as it stands, so the order of the setters matters: with right at
// 0.3, asking for left 0.5 gives 0.3, even if right is raised to 0.8 afterwards.
void AudioTrimEditView::setLeftTrimRate_(float rate)
{
    left_ = std::min(rate, right_);
    repaint();
}

void AudioTrimEditView::setRightTrimRate_(float rate)
{
    right_ = std::max(rate, left_);
    repaint();
}

void AudioTrimEditView::setPlayRate_(float rate)
{
    play_ = rate;
    repaint();
}

float AudioTrimEditView::rateForX(qreal x) const
{
    // Half a marker stays free at each end. With a 212 px bar and a 12 px marker the travel is
    // 200, and x 106 gives (106 - 6) / 200 = 0.5.
    const qreal u = width() - btnSize_value_.width();
    if (u <= 0)
        return 0;
    return float(std::clamp((x - btnSize_value_.width() / 2) / u, 0.0, 1.0));
}

AudioTrimEditView::DragType AudioTrimEditView::hitTest(const QPointF &p) const
{
    const qreal w = width(), h = height(), bw = btnSize_value_.width(), bh = btnSize_value_.height();
    const qreal u = w - bw;
    if (QRectF(0, bh, w, h - bh).contains(p))
        return PlayMarker;
    // The left handle takes the left half of a marker-wide slot and the right handle the right
    // half, so both can be grabbed even when their rates are equal.
    if (QRectF(u * left_, 0, bw / 2, bh).contains(p))
        return LeftHandle;
    if (QRectF(u * right_ + bw / 2, 0, bw / 2, bh).contains(p))
        return RightHandle;
    return None;
}

void AudioTrimEditView::pressAt(const QPointF &point)
{
    if (!canBeEdit_value_)
        return;
    dragType_value_ = hitTest(point);
    // Only the play marker acts on the press itself; a grabbed handle waits for the first move.
    if (dragType_value_ == PlayMarker && delegate_)
        delegate_->seekPlay(rateForX(point.x()));
}

void AudioTrimEditView::dragTo(const QPointF &point)
{
    if (!canBeEdit_value_ || dragType_value_ == None || !delegate_)
        return;
    float r = rateForX(point.x());
    switch (dragType_value_) {
    case LeftHandle:
        delegate_->setLeftTrim(std::min(r, right_));
        break;
    case RightHandle:
        delegate_->setRightTrim(std::max(r, left_));
        break;
    case PlayMarker:
        delegate_->seekPlay(r);
        break;
    case None:
        break;
    }
}

void AudioTrimEditView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal w = width(), h = height(), bw = btnSize_value_.width(), bh = btnSize_value_.height();
    const qreal u = w - bw;
    // y-up rectangles to the painter's rows.
    const auto draw = [&](const QImage &image, const QRectF &yUpRect, const QColor &fallback) {
        const QRectF r(yUpRect.x(), h - yUpRect.y() - yUpRect.height(), yUpRect.width(), yUpRect.height());
        if (!image.isNull())
            painter.drawImage(r, image);
        else
            painter.fillRect(r, fallback);
    };
    const qreal backH = imgTrimBack_.isNull() ? 8 : imgTrimBack_.height();
    const qreal areaH = imgTrimArea_.isNull() ? 6 : imgTrimArea_.height();
    draw(imgTrimBack_, QRectF(bw / 2, bh, u, backH), QColor(40, 40, 40));
    // Starts half a marker in, where the left handle's slot ends and the right one's begins.
    draw(imgTrimArea_, QRectF(bw / 2 + u * left_, bh + 1, u * (right_ - left_), areaH), QColor(90, 160, 40));
    draw(imgLeftTrim_, QRectF(u * left_ + 2, 0, bw / 2, bh), QColor(220, 220, 220));
    draw(imgRightTrim_, QRectF(bw / 2 + u * right_ - 2, 0, bw / 2, bh), QColor(220, 220, 220));
    draw(imgTrimBtn_, QRectF(u * play_, h - bh, bw, bh), QColor(255, 200, 0));
}

void AudioTrimEditView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pressAt(yUp(event->position()));
}

void AudioTrimEditView::mouseMoveEvent(QMouseEvent *event)
{
    dragTo(yUp(event->position()));
}

void AudioTrimEditView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    release();
}

/*
 * Paints the ruler band and the labelled slot-end marks. flushDrawLine stores the marks and
 * schedules a repaint; paintEvent then has the delegate turn the exposed strip into a time range
 * and each mark inside it into an x. Pixel positions are not kept, so a change of scale needs a
 * repaint.
 */
#include "editor/TimeLineScaleView.h"

#include "platform/ui/UiDrawing.h"
#include "platform/ui/UiGeometry.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

TimeLineScaleView::TimeLineScaleView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void TimeLineScaleView::flushDrawLine(const QList<float> &times)
{
    aryDrawTimeLines_ = times;
    update();
}

float TimeLineScaleView::getScalePixelForTime(float time) const
{
    return delegate_ ? delegate_->getScalePixelForTime(time) : 0;
}

float TimeLineScaleView::getTimeForScalePixel(float x) const
{
    return delegate_ ? delegate_->getTimeForScalePixel(x) : 0;
}

QString TimeLineScaleView::labelForTime(float time)
{
    const int seconds = int(std::trunc(time));
    // 59.9 gives "59s" and 75.8 gives "1:15s". There is no hour part: 3600 gives "60:00s".
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds);
    return QStringLiteral("%1:%2s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TimeLineScaleView::paintEvent(QPaintEvent *event)
{
    const QRect dirty = event->rect();
    const qreal h = height();
    // A height of 300 gives a band of 78.5 px. At 222.5 or less nothing is drawn, marks included.
    const qreal bandHeight = h - 220 - 1.5;
    if (dirty.width() <= 1 || bandHeight <= 1)
        return;
    QPainter painter(this);
    // The band from y-up 221.5 to the top, that is Qt's 0 to bandHeight.
    kv::ui::fillGradient(painter, QRectF(dirty.x(), 0, dirty.width(), bandHeight), kv::ui::grey(0.17),
                         kv::ui::grey(0.14), 270);
    // QRect::right() is the last pixel inside, hence the + 1 to reach the strip's outer edge.
    const float t0 = getTimeForScalePixel(float(dirty.left())), t1 = getTimeForScalePixel(float(dirty.right() + 1));
    painter.setFont(kv::ui::fontOfSize(QStringLiteral("Lucida Grande"), 12));
    const QFontMetricsF metrics(painter.font());
    for (float mark : std::as_const(aryDrawTimeLines_)) {
        if (mark < t0 || mark > t1)
            continue;
        // An x of 120.7 becomes 119.5, which centres the 1 px line on a pixel column.
        const qreal x = std::trunc(getScalePixelForTime(mark)) - 0.5;
        painter.setPen(QPen(kv::ui::grey(0.25), 1));
        painter.drawLine(QPointF(x, h), QPointF(x, 1));
        const QString label = labelForTime(mark);
        painter.setPen(kv::ui::grey(0.5));
        painter.drawText(QPointF(x + 2, 4 + metrics.ascent()), label);
    }
}

void TimeLineScaleView::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    setFocus();
}

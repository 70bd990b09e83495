/*
 * Splits a time in seconds into eight digits with digitAt(), which serves both the drawing and the
 * accessible text, so the two agree. cells() lays digits and separators out from left to right
 * without touching the widget; paintEvent() then flips each cell to Qt's y axis and picks its
 * picture. setShowTime() and timeText() turn negative times and NaN into 0 first.
 */
#include "shell/TimeShowView.h"

#include "platform/ui/NamedImage.h"
#include "platform/ui/UiGeometry.h"

#include <QPainter>

#include <cmath>

namespace {

// whole(x) % m for a whole number x held in a float, without overflowing an integer.
int wholeMod(float x, int m)
{
    // Infinity passes the callers' t > 0 test, and converting it to int would be undefined.
    if (!std::isfinite(x))
        return 0;
    return int(std::fmod(std::trunc(double(x)), double(m)));
}

} // namespace

TimeShowView::TimeShowView(QWidget *parent) : QWidget(parent)
{
    using kv::ui::NamedImage;
    backImage_ = NamedImage::image(QStringLiteral("TimeBack.png"));
    for (int digit = 0; digit < 10; ++digit)
        aryDigitalImage_[size_t(digit)] = NamedImage::image(QStringLiteral("Time_%1.png").arg(digit));
    timeSepImage_ = NamedImage::image(QStringLiteral("Time_Sep.png"));
    timeDotImage_ = NamedImage::image(QStringLiteral("Time_Dot.png"));
    // Picture 0 sets the cell size for all digits, so they advance in equal steps; a digit picture
    // of another size is stretched to fit.
    digitalSize_ = aryDigitalImage_[0].size();
    setAccessibleName(QStringLiteral("Play time"));
}

QString TimeShowView::timeText(float t)
{
    t = t > 0 ? t : 0;
    QString text;
    for (int n = 0; n < 8; ++n) {
        text += QChar(u'0' + digitAt(t, n));
        if (n == 1 || n == 3)
            text += u':';
        else if (n == 5)
            text += u'.';
    }
    return text;
}

void TimeShowView::setShowTime(float t)
{
    showTime_ = t > 0 ? t : 0;
    update();
}

int TimeShowView::digitAt(float t, int n)
{
    // For t = 3725.5, hours is about 1.03 (digits 0, 1), minutes about 62.09 (62 % 60 gives 0, 2),
    // the seconds are 3725 % 60 (0, 5) and fraction is 50 (5, 0).
    const float hours = t / 60 / 60;
    const float minutes = t / 60;
    // From 131072 s (about 36 hours) on, floats lie at least 1/64 s apart, so some hundredths can
    // no longer appear.
    const float fraction = (t - std::trunc(t)) * 100.0f;
    switch (n) {
    case 0: return (wholeMod(hours, 100)) / 10;
    case 1: return wholeMod(hours, 10);
    case 2: return wholeMod(minutes, 60) / 10;
    case 3: return wholeMod(minutes, 60) % 10;
    case 4: return wholeMod(t, 60) / 10;
    case 5: return wholeMod(t, 60) % 10;
    case 6: return wholeMod(fraction, 100) / 10;
    case 7: return wholeMod(fraction, 100) % 10;
    default: return 0;
    }
}

QList<TimeShowView::Cell> TimeShowView::cells(float t, const QPointF &start, const QSizeF &digitSize,
                                              const QSizeF &sepSize, const QSizeF &dotSize)
{
    QList<Cell> out;
    float x = float(start.x());
    const qreal y = start.y();
    // With digits 10 wide, separators 4 wide and a start at x 24, the digits stand at 24 and 34,
    // the colon at 44 and the third digit at 48.
    for (int n = 0; n < 8; ++n) {
        out.append({Cell::Digit, digitAt(t, n), QRectF(x, y, digitSize.width(), digitSize.height())});
        x += float(digitSize.width());
        if (n == 1 || n == 3 || n == 5) {
            const bool dot = n == 5;
            const QSizeF size = dot ? dotSize : sepSize;
            out.append({dot ? Cell::Dot : Cell::Separator, 0, QRectF(x, y, size.width(), size.height())});
            x += float(size.width());
        }
    }
    return out;
}

QImage TimeShowView::getImageForPointNum(int n) const
{
    return aryDigitalImage_[size_t(digitAt(showTime_, n))];
}

void TimeShowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!backImage_.isNull())
        painter.drawImage(QRectF(rect()), backImage_);
    const QList<Cell> all = cells(showTime_, pointStart_, digitalSize_, timeSepImage_.size(), timeDotImage_.size());
    for (const Cell &cell : all) {
        const QImage &image = cell.kind == Cell::Digit       ? aryDigitalImage_[size_t(cell.digit)]
                              : cell.kind == Cell::Separator ? timeSepImage_
                                                             : timeDotImage_;
        if (!image.isNull())
            painter.drawImage(kv::ui::flipRect(cell.rect, height()), image);
    }
}

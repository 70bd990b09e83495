/*
 * Paints the background panels of the main window. Qt calls YUpView::paintEvent, which wraps a new
 * QPainter and the widget's current size in a YUpPainter and passes it to the subclass's drawYUp,
 * so no drawing state survives from one repaint to the next. The subclasses differ mainly in which
 * fills, gradients and edge lines they ask for. The title strip also watches its parent's resizes,
 * and the tab highlight depends on a flag its owner sets.
 */
#include "shell/WindowBackViews.h"

#include "platform/ui/NamedImage.h"
#include "platform/ui/UiDrawing.h"
#include "platform/ui/UiGeometry.h"
#include "shell/ToolControl.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainterPath>

using kv::ui::grey;

void YUpPainter::fill(const QColor &color)
{
    painter_.fillRect(QRectF(QPointF(0, 0), bounds_), color);
}

void YUpPainter::line(const QPointF &from, const QPointF &to, const QColor &color)
{
    // The flat cap ends the line exactly at its two points. Callers place a line at a half
    // coordinate to fill one whole row or column: y = 0.5 covers the strip from 0 to 1.
    painter_.setPen(QPen(color, 1, Qt::SolidLine, Qt::FlatCap));
    painter_.drawLine(kv::ui::flipPoint(from, H()), kv::ui::flipPoint(to, H()));
}

void YUpPainter::gradient(const QColor &start, const QColor &end, qreal angleDegrees)
{
    kv::ui::fillGradient(painter_, QRectF(QPointF(0, 0), bounds_), start, end, angleDegrees);
}

QRectF YUpPainter::toQt(const QRectF &rect) const
{
    return kv::ui::flipRect(rect, H());
}

YUpView::YUpView(QWidget *parent) : QWidget(parent)
{
    // Qt then paints no background under the view, so whatever drawYUp leaves untouched shows what
    // lies behind it. The icon column and an unchosen tab highlight rely on this.
    setAttribute(Qt::WA_NoSystemBackground);
}

void YUpView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    YUpPainter yUp(painter, size());
    drawYUp(yUp);
}

WndTitleBackView::WndTitleBackView(QWidget *parent)
    : YUpView(parent), titleFont_(kv::ui::fontOfSize(QStringLiteral("Lucida Grande"), 13.5)),
      titleColor_(grey(0.9))
{
    // The filter goes only on the parent given here, so the strip follows a parent's width only if
    // that parent is passed to the constructor.
    if (parent)
        parent->installEventFilter(this);
}

// Returns false in every case, so the parent still handles its own resize. Only the horizontal
// placement changes; y and height are passed on as they are.
bool WndTitleBackView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        const int oldWidth = resize->oldSize().width();
        const int delta = resize->size().width() - oldWidth;
        // No old size: the parent's first layout, where the frame is already the owner's.
        if (oldWidth > 0 && delta != 0) {
            // The three parts add up to the old width. Example: 100 + 600 + 300 in a parent of
            // 1000 that grows to 1200 gives left 120 and width 720, which leaves 360 on the right.
            // Left and width are rounded separately, so the right margin takes up the rounding.
            const qreal left = x(), right = oldWidth - x() - width();
            const qreal total = std::max<qreal>(1, left + width() + right);
            const qreal newLeft = left + delta * left / total;
            const qreal newWidth = width() + delta * width() / total;
            setGeometry(int(std::lround(newLeft)), y(), std::max(0, int(std::lround(newWidth))), height());
        }
    }
    return false;
}

void WndTitleBackView::drawYUp(YUpPainter &p)
{
    p.gradient(grey(50 / 255.0), grey(70 / 255.0), 270);
    if (wndTitle_.isNull())
        return;
    const QFontMetricsF metrics(titleFont_);
    const qreal w = metrics.horizontalAdvance(wndTitle_);
    const qreal h = metrics.height();
    const QRectF place = p.toQt(QRectF((p.W() - w) / 2, (p.H() - 25) + (25 - h) / 2, w, h));
    p.painter().setRenderHint(QPainter::TextAntialiasing);
    const kv::ui::Shadow shadow{QPointF(0.5, 0.5), 4, Qt::black};
    kv::ui::drawWithShadow(p.painter(), place, shadow, [&](QPainter &layer) {
        layer.setFont(titleFont_);
        layer.setPen(titleColor_);
        // drawText places the baseline, so going down by the ascent puts the top of the line at
        // the layer's zero.
        layer.drawText(QPointF(0, metrics.ascent()), wndTitle_);
    });
}

void MediaSourceBackView::drawYUp(YUpPainter &p)
{
    const qreal W = p.W(), H = p.H();
    p.fill(grey(0.16));
    // With a width of 200 the grey line fills the column 198 to 199 and the black one 199 to 200,
    // side by side at the right edge.
    p.line({W - 1.5, H - 1}, {W - 1.5, 0}, grey(0.26));
    p.line({W - 0.5, H - 1}, {W - 0.5, 0}, Qt::black);
    p.line({0, H}, {W, H}, Qt::black);
}

void PlayAreaBackView::drawYUp(YUpPainter &p)
{
    p.fill(grey(0.2));
    p.line({0, p.H()}, {p.W(), p.H()}, Qt::black);
}

void TimeLineBackView::drawYUp(YUpPainter &p)
{
    p.fill(grey(0.15));
    // Each grey line and the black one a point above it meet at a row boundary: 14.5 and 15.5 meet
    // at 15. The boundaries 15, 55, 95, 135 and 235 match the y and h values in
    // TimeLeftSortBackView::rows(), so the two must change together.
    for (qreal y : {14.5, 54.5, 94.5, 134.5, 234.5})
        p.line({0, y}, {p.W(), y}, grey(0.2));
    for (qreal y : {15.5, 55.5, 95.5, 135.5, 235.5})
        p.line({0, y}, {p.W(), y}, Qt::black);
}

MidControlBackView::MidControlBackView(QWidget *parent) : YUpView(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void MidControlBackView::drawYUp(YUpPainter &p)
{
    p.gradient(grey(80 / 255.0), grey(50 / 255.0), 270);
    p.line({0, p.H() - 0.5}, {p.W(), p.H() - 0.5}, Qt::black);
    p.line({0, 0.5}, {p.W(), 0.5}, Qt::black);
}

void MidControlBackView::mousePressEvent(QMouseEvent *event)
{
    YUpView::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
}

void BottomBackView::drawYUp(YUpPainter &p)
{
    // Angle 90 starts at the bottom, so the lighter grey is at the top, the reverse of the title
    // strip's 270.
    p.gradient(grey(50 / 255.0), grey(70 / 255.0), 90);
}

const QList<TimeLeftSortBackView::Row> &TimeLeftSortBackView::rows()
{
    static const QList<Row> table{{QStringLiteral("RecordAudioTrack.png"), 15, 40},
                                  {QStringLiteral("ImportAudioTrack.png"), 55, 40},
                                  {QStringLiteral("TextTrack.png"), 95, 40},
                                  {QStringLiteral("VideoTrack.png"), 135, 100}};
    return table;
}

QRectF TimeLeftSortBackView::iconRect(const Row &row, qreal W)
{
    // The side depends on the column's width and not on the row's height: a column 60 wide gives
    // 38 for the 40-high rows and the 100-high one alike.
    const qreal side = W - 22;
    return ToolControl::sizeInMidSourceRect(QRectF(0, row.y, W, row.h), QSizeF(side, side));
}

TimeLeftSortBackView::TimeLeftSortBackView(QWidget *parent) : YUpView(parent)
{
    // Every row adds an entry, even when its image is null, so icons_[i] keeps belonging to
    // rows()[i]. drawYUp skips the null ones.
    for (const Row &row : rows())
        icons_.append(kv::ui::NamedImage::image(row.image));
}

void TimeLeftSortBackView::drawYUp(YUpPainter &p)
{
    p.line({p.W() - 0.5, 0}, {p.W() - 0.5, p.H()}, Qt::black);
    p.line({p.W() - 1.5, 0}, {p.W() - 1.5, p.H()}, grey(0.2));
    p.painter().setRenderHint(QPainter::SmoothPixmapTransform);
    for (qsizetype i = 0; i < rows().size(); ++i) {
        if (!icons_[i].isNull())
            p.painter().drawImage(p.toQt(iconRect(rows()[i], p.W())), icons_[i]);
    }
}

void TopMediaBackView::drawYUp(YUpPainter &p)
{
    p.gradient(grey(40 / 255.0), grey(20 / 255.0), 270);
    p.line({0, p.H() - 0.5}, {p.W(), p.H() - 0.5}, Qt::black);
}

void TopItemBackView::setIsChoose_(bool choose)
{
    // update() only queues a repaint, so several changes in a row can end in one.
    isChoose_value_ = choose;
    update();
}

void TopItemBackView::drawYUp(YUpPainter &p)
{
    if (!isChoose_value_)
        return;
    p.painter().setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The rectangle is the whole view, which is the same either way up, so it needs no toQt().
    path.addRoundedRect(QRectF(0, 0, p.W(), p.H()), 3, 3);
    p.painter().fillPath(path, grey(16 / 255.0));
    p.painter().strokePath(path, QPen(Qt::black, 1));
}

/*
 * Paints the header, backgrounds and previews of the property panels and handles the header's
 * clicks. A click flips the expansion state, which reaches the observers first and the delegate
 * after them, and the repaint then picks up the new arrow. Several painters work out their
 * rectangles with y pointing up and flip them just before drawing. The setters of the picture and
 * gradient views store a value without repainting, so a view already on screen needs an update()
 * after them.
 */
#include "inspector/PanelViews.h"

#include "platform/ui/UiDrawing.h"
#include "platform/ui/UiGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The header's arrow, 22 x 22: pointing down when expanded, right when collapsed; pressed
// arrows are drawn darker. Drawn here rather than loaded, so no picture file is needed.
void drawArrow(QPainter &painter, const QRectF &box, bool expanded, bool pressed)
{
    const QPointF c = box.center();
    QPainterPath path;
    if (expanded) {
        path.moveTo(c.x() - 5, c.y() - 3);
        path.lineTo(c.x() + 5, c.y() - 3);
        path.lineTo(c.x(), c.y() + 4);
    } else {
        path.moveTo(c.x() - 3, c.y() - 5);
        path.lineTo(c.x() + 4, c.y());
        path.lineTo(c.x() - 3, c.y() + 5);
    }
    path.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(pressed ? kv::ui::grey(0.55) : kv::ui::grey(0.85));
    painter.drawPath(path);
}

} // namespace

TopTitleView::TopTitleView(QWidget *parent) : QWidget(parent)
{
    resize(parent ? parent->width() : 200, kHeight);
}

void TopTitleView::updateTitle(const QString &title)
{
    strTitle_ = title;
    update();
}

qint64 TopTitleView::currentBackViewHeight() const
{
    // isHidden() asks about the panel itself, so a child panel inside a hidden ancestor still
    // reports its height. With an expanded height of 176 the results are 176 expanded, 20
    // collapsed and 0 hidden.
    const QWidget *panel = parentWidget();
    if (panel && panel->isHidden())
        return 0;
    return bIsExpansion_ ? iBackViewHight_ : kHeight;
}

void TopTitleView::setBIsExpansion(bool expanded)
{
    // Setting the same state again must not notify the observers, which are promised changes.
    if (expanded == bIsExpansion_)
        return;
    // Stored before the calls, so an observer that reads bIsExpansion() sees the new state.
    bIsExpansion_ = expanded;
    for (const auto &observer : observers_)
        observer(expanded);
}

void TopTitleView::observeExpansion(std::function<void(bool)> observer)
{
    observers_.push_back(std::move(observer));
}

void TopTitleView::mousePressEvent(QMouseEvent *event)
{
    // Accepted even when the header is disabled, so the click does not travel on to the parent
    // widget.
    event->accept();
    if (!bEnable_)
        return;
    bIsMouseDown_ = true;
    update();
}

void TopTitleView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!bEnable_)
        return;
    bIsMouseDown_ = false;
    setBIsExpansion(!bIsExpansion_);
    // The delegate hears about clicks alone; setBIsExpansion() called from code reaches just the
    // observers, which have already run by now.
    if (oDelegate_)
        oDelegate_->flushDisplayFrameWithAnimation(bIsExpansion_);
    update();
}

void TopTitleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal W = width(), H = height();
    const QRectF bar(0, 0.5, W, H - 1); // symmetric, so the same in y-up and y-down
    kv::ui::fillGradient(painter, bar, kv::ui::grey(0.2), kv::ui::grey(0.12), 270);
    painter.setPen(kv::ui::grey(0.05));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar);
    // The 22 high box overhangs the 20 high bar by 1 on both sides, which puts the arrow's centre
    // on the bar's middle line.
    drawArrow(painter, kv::ui::flipRect(QRectF(1, -1, 22, 22), H), bIsExpansion_, bIsMouseDown_);

    const QFont font = kv::ui::fontOfSize(QStringLiteral("Lucida Grande"), 14);
    const QFontMetricsF metrics(font);
    const qreal titleHeight = metrics.height();
    const QRectF titleRect = kv::ui::flipRect(QRectF(25, (H - titleHeight) / 2, W - 25, titleHeight), H);
    // The margin of 6 leaves room for the shadow, which reaches 5 for the blur plus 0.5 for the
    // offset. The text is drawn at (6, 6) to make up for that margin.
    kv::ui::drawWithShadow(painter, titleRect.adjusted(-6, -6, 6, 6),
                           kv::ui::Shadow{QPointF(0.5, 0.5), 5, Qt::black}, [&](QPainter &p) {
                               p.setFont(font);
                               p.setPen(Qt::white);
                               p.drawText(QRectF(6, 6, titleRect.width(), titleRect.height()),
                                          Qt::AlignLeft | Qt::AlignVCenter, strTitle_);
                           });
}

// The content type starts at 1, a picture, so this grey appears only after setEnumContentType(0).
NormalDisplayView::NormalDisplayView(QWidget *parent) : QWidget(parent), clDisplayColor_(kv::ui::grey(0.5)) {}

void NormalDisplayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (enumContentType_ == 0) {
        painter.fillRect(rect(), clDisplayColor_);
        return;
    }
    const QImage &image = imgDisplayImage_;
    // Without a picture nothing is painted. The tiling below also divides by these sizes, so they
    // must not be zero.
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return;
    if (enumDisplayType_ == 0) {
        painter.drawImage(QRectF(rect()), image);
        return;
    }
    // Tiles from the view's y-up origin (its bottom-left corner) rightwards and upwards.
    const int w = image.width(), h = image.height();
    // The extra tile covers the remainder: a view 50 wide with tiles of 20 gets 50 / 20 + 1 = 3
    // columns. When the size divides evenly, the surplus tile falls outside the view and is
    // clipped.
    const int columns = width() / w + 1, rows = height() / h + 1;
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
            painter.drawImage(kv::ui::flipRect(QRectF(i * w, j * h, w, h), height()), image);
}

QRectF RatioImageDisplayView::imageRect(const QSizeF &imageSize, const QSizeF &bounds)
{
    const qreal W = bounds.width(), H = bounds.height();
    const qreal w = imageSize.width(), h = imageSize.height();
    // Empty sizes give an empty rectangle and keep the ratios below from dividing by zero.
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return {};
    qreal drawW = W, drawH = H;
    const qreal viewRatio = W / H, imageRatio = w / h;
    // The relatively wider picture fills the width, the narrower one the height. A 400 x 200
    // picture in 100 x 100 has ratio 2 against 1, so it is drawn 100 x 50 at (0, 25).
    if (imageRatio > viewRatio)
        drawH = W / imageRatio;
    else if (viewRatio > imageRatio)
        drawW = H * imageRatio;
    return QRectF((W - drawW) / 2, (H - drawH) / 2, drawW, drawH);
}

void RatioImageDisplayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (imgDisplayImage_.isNull())
        return;
    const QRectF yUp = imageRect(imgDisplayImage_.size(), size());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(kv::ui::flipRect(yUp, height()), imgDisplayImage_);
}

qreal GradientDisplayView::angleOfDirection(int direction)
{
    // Angles count anticlockwise with y up, so 270 points down the view. An unknown direction
    // falls back to left to right.
    switch (direction) {
    case 1: return 180;
    case 2: return 270;
    case 3: return 90;
    default: return 0;
    }
}

void GradientDisplayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    kv::ui::fillGradient(painter, QRectF(rect()), clColorFrom_, clColorTo_, angleOfDirection(enumGradientDirection_));
}

void MotionTopBackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal W = width(), H = height();
    kv::ui::fillGradient(painter, QRectF(0, 0, W, H), kv::ui::grey(40.0 / 255), kv::ui::grey(20.0 / 255), 270);
    painter.setPen(Qt::black);
    // Half a pixel below the top edge is the middle of the first pixel row.
    painter.drawLine(kv::ui::flipPoint(QPointF(0, H - 0.5), H), kv::ui::flipPoint(QPointF(W, H - 0.5), H));
}

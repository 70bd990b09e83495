/*
 * Shows one template as a thumbnail with an optional title, plays it while the pointer rests on it
 * and lets it be dragged out. Entering and leaving are reported to the delegate, which in turn
 * calls startPreviewing and stopPreviewing. While the timer runs, tick advances the template time
 * and asks the delegate for a frame, and deliverPreviewFrame stores the answer and repaints. The
 * flag bCanRender_ links the two: tick takes it and the delivery gives it back, so one request at
 * most is under way.
 */
#include "inspector/QuartzPreviewView.h"

#include <QApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QTimer>

#include "timeline/model/TemplateDragPayload.h"

#include <algorithm>
#include <cmath>

namespace {

QFont titleFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(9);
    return font;
}

// The "NONE" look's font: 40 pt, made smaller when the word would not fit inside the tile
// (fonts here are wider than the ones the size was chosen for).
QFont noneFont(const QRectF &bounds)
{
    QFont font = QApplication::font();
    font.setPointSizeF(40);
    const qreal room = bounds.width() - 8;
    const qreal wide = QFontMetricsF(font).horizontalAdvance(QStringLiteral("NONE"));
    // In a tile 100 wide the room is 92; a word measuring 130 at 40 pt is set at 40 * 92 / 130,
    // about 28 pt. It never goes below 6 pt.
    if (wide > room && room > 0)
        font.setPointSizeF(std::max<qreal>(6, 40 * room / wide));
    return font;
}

} // namespace

QuartzPreviewView::QuartzPreviewView(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
}

QuartzPreviewView::~QuartzPreviewView()
{
    oDelegate = nullptr;
    stopPreviewing();
}

QSize QuartzPreviewView::viewSizeWithTitleOrNot(bool withTitle)
{
    return withTitle ? QSize(100, 105) : QSize(100, 75);
}

void QuartzPreviewView::initInterfaceWithTitle(const QString &quartzName)
{
    bWithTitle_ = true;
    strTitle_ = quartzName;
    // Only the last suffix is dropped, so "Blue.Sky.ext" shows as "Blue.Sky". The full name stays
    // in strTitle_, by which the delegate finds the template.
    shownTitle_ = QFileInfo(quartzName).completeBaseName();
    computeRects();
    update();
}

QString QuartzPreviewView::accessibleText(QAccessible::Text t) const
{
    return t == QAccessible::Name ? QFileInfo(strTitle_).completeBaseName() : QString();
}

void QuartzPreviewView::initInterfaceWithoutTitle()
{
    bWithTitle_ = false;
    computeRects();
    update();
}

void QuartzPreviewView::computeRects()
{
    const QRectF bounds(0, 0, width(), height());
    // Rounded down to whole pixels: a tile 105 high gets a picture of 78 (from 78.75) and leaves
    // 27 for the title.
    const double pictureHeight = std::floor(bounds.height() * (bWithTitle_ ? 0.75 : 1.0));
    rctImageRect_ = QRectF(0, 0, bounds.width(), pictureHeight);
    if (!bWithTitle_) {
        rctNameRect_ = QRectF();
        return;
    }
    // The text keeps its size and is centred on the strip, overhanging it when wider.
    const QRectF strip(0, pictureHeight, bounds.width(), bounds.height() - pictureHeight);
    const QSizeF text = QFontMetricsF(titleFont()).size(Qt::TextSingleLine, shownTitle_);
    // A text 120 wide on a strip 100 wide starts at x -10 and sticks out equally on both sides.
    rctNameRect_ = QRectF(strip.x() + (strip.width() - text.width()) / 2, strip.y() + (strip.height() - text.height()) / 2,
                          text.width(), text.height());
}

void QuartzPreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    computeRects();
}

void QuartzPreviewView::setThumbnail(const QImage &image)
{
    imgThumbnailImage_ = image;
    update();
}

void QuartzPreviewView::makeDraggedImageOfAlpha(double alpha)
{
    // A value that is not finite counts as 0, because clamping would not remove a NaN.
    alpha = std::clamp(std::isfinite(alpha) ? alpha : 0.0, 0.0, 1.0);
    // Without a thumbnail, an earlier drag image stays as it is.
    if (imgThumbnailImage_.width() < 1 || imgThumbnailImage_.height() < 1)
        return;
    QImage image(imgThumbnailImage_.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(alpha);
    painter.drawImage(QPointF(0, 0), imgThumbnailImage_);
    painter.end();
    imgDraggedImage_ = image;
}

void QuartzPreviewView::switchToCustomType(bool custom)
{
    bCustomType_ = custom;
    update();
}

void QuartzPreviewView::clearRenderingImage()
{
    imgRenderingImage_ = QImage();
    update();
}

// --- preview clock ----------------------------------------------------------------------------

void QuartzPreviewView::startPreviewing()
{
    // A running preview goes on from its current time instead of starting again.
    if (timer_)
        return;
    dCurrentTime_ = 0;
    // A new generation: frames of earlier previews are no longer taken, and the last preview's
    // picture does not flash up before the first new frame.
    generation_.fetch_add(1);
    imgRenderingImage_ = QImage();
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(int(std::lround(kTickSeconds * 1000)));
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start();
}

void QuartzPreviewView::stopPreviewing()
{
    if (!timer_)
        return;
    timer_->stop();
    // Deferred, because a preview can be stopped from within this timer's own timeout.
    timer_->deleteLater();
    timer_ = nullptr;
    update();
}

void QuartzPreviewView::tick()
{
    // Time moves on even when the frame below is dropped, so slow rendering costs frames but does
    // not slow the playback.
    dCurrentTime_ += dTimeRatio * kTickSeconds;
    // The exact end still counts as part of the run; beyond it the clock restarts at 0 without
    // carrying the excess over.
    if (dCurrentTime_ > dBestDuration)
        dCurrentTime_ = 0;
    bool expected = true;
    if (!bCanRender_.compare_exchange_strong(expected, false))
        return; // a frame is still being rendered: this one is dropped
    QuartzPreviewViewDelegate::FrameRequest request;
    request.generation = generation_.load();
    // Slideshows are asked for in seconds, the other types as a fraction of their length: 1.5 of 3
    // seconds gives 0.5. A length of 0 gives 0 instead of a division by zero.
    if (enumQuartzType == 0)
        request.time = dCurrentTime_;
    else
        request.time = dBestDuration > 0 ? dCurrentTime_ / dBestDuration : 0.0;
    if (oDelegate)
        oDelegate->makeQuartzRendererImageOf(this, request);
    else
        bCanRender_.store(true);
}

void QuartzPreviewView::deliverPreviewFrame(quint64 generation, const QImage &frame)
{
    // A frame from an earlier preview is discarded, as is one that arrives after the preview
    // stopped.
    if (generation == generation_.load() && isPreviewing()) {
        imgRenderingImage_ = frame;
        update();
    }
    // Given back for a refused frame too; otherwise the next tick could never send a request.
    bCanRender_.store(true);
}

// --- drawing ----------------------------------------------------------------------------------

void QuartzPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds(0, 0, width(), height());
    if (bCustomType_) {
        QPen pen(Qt::black, 3, Qt::CustomDashLine);
        pen.setDashPattern({5.0 / 3, 5.0 / 3}); // 5 on, 5 off in points (Qt counts in pen widths)
        painter.setPen(pen);
        painter.drawRect(bounds);
        painter.setFont(noneFont(bounds));
        painter.setPen(Qt::black);
        painter.drawText(bounds, Qt::AlignCenter, QStringLiteral("NONE"));
        // Neither picture nor title is drawn in this look.
        return;
    }
    painter.fillRect(rctImageRect_, Qt::black);
    // While previewing, the live frame (black until it comes); otherwise the thumbnail.
    const QImage &picture = isPreviewing() ? imgRenderingImage_ : imgThumbnailImage_;
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rctImageRect_, picture);
    }
    if (bWithTitle_ && !shownTitle_.isEmpty()) {
        painter.setFont(titleFont());
        painter.setPen(Qt::white);
        painter.drawText(rctNameRect_, Qt::AlignCenter | Qt::TextDontClip, shownTitle_);
    }
}

// --- pointer ----------------------------------------------------------------------------------

void QuartzPreviewView::updateCursor()
{
    if (bCanBeDragged && bCanPreview)
        setCursor(pressed_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        unsetCursor();
}

void QuartzPreviewView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    updateCursor();
    // A second enter without a leave in between is not reported again.
    if (!bCanPreview || bDidEnter_)
        return;
    bDidEnter_ = true;
    if (oDelegate)
        oDelegate->didEnterQuartzPreview(this);
}

void QuartzPreviewView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!bCanPreview)
        return;
    bDidEnter_ = false;
    if (oDelegate)
        oDelegate->didExitQuartzPreview(this);
    if (bCanBeDragged)
        unsetCursor();
}

void QuartzPreviewView::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (!(bCanBeDragged && bCanPreview) || event->button() != Qt::LeftButton)
        return;
    // The grab point serves twice: to measure how far the pointer has moved, and to place the drag
    // image.
    pntTempPoint_ = event->position().toPoint();
    pressed_ = true;
    updateCursor();
}

void QuartzPreviewView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (!(bCanBeDragged && bCanPreview))
        return;
    pntTempPoint_ = QPoint();
    pressed_ = false;
    updateCursor();
}

void QuartzPreviewView::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (!(bCanBeDragged && bCanPreview) || !pressed_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Adds the horizontal and vertical distance: with a start distance of 10, a move of 6 and 3
    // makes 9 and starts no drag yet.
    if ((event->position().toPoint() - pntTempPoint_).manhattanLength() < QApplication::startDragDistance())
        return;
    startDrag(event->position().toPoint());
}

QPoint QuartzPreviewView::dragHotSpot(const QPoint &grab, const QRectF &imageRect, const QSize &imageSize)
{
    if (imageRect.width() <= 0 || imageRect.height() <= 0)
        return QPoint();
    // The grab point is carried over as a fraction of the picture: (50, 39) in a 100 x 78 area
    // becomes (100, 75) on an image of 200 x 150.
    const double fx = (grab.x() - imageRect.x()) / imageRect.width();
    const double fy = (grab.y() - imageRect.y()) / imageRect.height();
    return QPoint(int(std::lround(fx * imageSize.width())), int(std::lround(fy * imageSize.height())));
}

void QuartzPreviewView::startDrag(const QPoint &)
{
    // Cleared up front, since the button release that ends a drag does not reach this widget as a
    // normal release.
    pressed_ = false;
    auto *mime = new QMimeData;
    if (oDelegate) {
        const QByteArray payload = oDelegate->getQuartzInformationOf(this);
        if (!payload.isEmpty())
            mime->setData(QString::fromLatin1(TemplateDragPayload::kMimeType), payload);
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    if (!imgDraggedImage_.isNull()) {
        drag->setPixmap(QPixmap::fromImage(imgDraggedImage_));
        // Uses the point of the press, not the current one, so the image hangs from the spot that
        // was grabbed.
        drag->setHotSpot(dragHotSpot(pntTempPoint_, rctImageRect_, imgDraggedImage_.size()));
    }
    // Returns only when the drag is over, so the grab point is reset and the cursor updated
    // afterwards.
    drag->exec(Qt::CopyAction);
    pntTempPoint_ = QPoint();
    updateCursor();
}

/*
 * Shows one media record as a row of thumbnail cells, or as a single picture between film edges
 * for a clip, and turns mouse input into choice and drag requests to its slot.
 * flushShowForDuration or restore must set the cell count before a photo shows anything, because
 * getDrawImage only reads it. Painting runs from paintEvent through drawImageInRect to
 * getDrawImage, with the problem mark and the two frames laid on top. The slot is held by a
 * guarded pointer that turns null when the slot is destroyed, so it is tested before use.
 */
#include "editor/PhotoItemView.h"

#include "editor/PhotoTemplateView.h"
#include "editor/PhotoTrackLayout.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemText.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/TextItem.h"
#include "timeline/model/ProjectGlobals.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/UiDrawing.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {


// The largest rectangle of the proportions of `size` centred in `source`.
QRectF centredPart(const QRectF &source, const QSizeF &size)
{
    if (size.isEmpty() || source.isEmpty())
        return source;
    // Scaling `size` up or down to touch the source's edges keeps its proportions: a 70 x 70 cell
    // on a 120 x 80 picture gives 80 x 80, placed at x = 20.
    const QSizeF fitted = size.scaled(source.size(), Qt::KeepAspectRatio);
    return QRectF(source.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

// The film edge along a clip's top and bottom: "VideoBack.png", else drawn here.
void drawFilmEdge(QPainter &painter, const QRectF &band)
{
    const QImage edge = kv::ui::NamedImage::image(QStringLiteral("VideoBack.png"));
    if (!edge.isNull()) {
        painter.drawImage(band, edge, QRectF(0, 0, band.width(), edge.height()));
        return;
    }
    painter.fillRect(band, QColor(20, 20, 20));
    // Holes are 4 wide and start every 8; the test on x + 4 drops one that would be cut at the
    // right end. A band 20 wide gets holes at 3 and 11, not at 19.
    for (qreal x = 3; x + 4 <= band.width(); x += 8)
        painter.fillRect(QRectF(band.x() + x, band.y() + 2, 4, band.height() - 4), QColor(200, 200, 200));
}

} // namespace

PhotoItemView::PhotoItemView(QWidget *parent) : QWidget(parent)
{
    // Parked left of the parent's visible area and 1 wide until it is placed and
    // flushShowForDuration gives it a width.
    setGeometry(-1000, PhotoTrackLayout::kSlotHeight - PhotoTrackLayout::kItemY - PhotoTrackLayout::kItemHeight, 1,
                PhotoTrackLayout::kItemHeight);
}

// The cell count stays 0 here and the media file is not checked; flushShowForDuration and
// refreshMediaProblem do those.
PhotoItemView::PhotoItemView(const PhotoItemData &data, QWidget *parent) : PhotoItemView(parent)
{
    photoLineItem_ = data.record;
    isVideoItem_ = data.isVideo;
    videoLength_ = data.videoLength;
}

PhotoItemView::~PhotoItemView()
{
    // The listener's callback captures this item, so listening stops before any member is
    // destroyed.
    choice_.listen(false);
}

QImage PhotoItemView::thumbnailImage_() const
{
    return photoLineItem_ ? photoLineItem_->imgPhotoLineThumb() : QImage();
}

QString PhotoItemView::accessibleText(QAccessible::Text t) const
{
    if (t == QAccessible::Description)
        return toolTip(); // the missing file in full, else nothing
    if (t != QAccessible::Name)
        return {};
    // An item whose file is gone says so after its file's name: "SourceImage1 (missing)".
    const QString state = mediaProblem_.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(mediaProblem_);
    if (auto *image = dynamic_cast<PhotoLineItemImage *>(photoLineItem_.get()))
        return QFileInfo(image->strSourceImagePath()).fileName() + state;
    if (auto *video = dynamic_cast<PhotoLineItemVideo *>(photoLineItem_.get()))
        return QFileInfo(video->strVideoPath()).fileName() + state;
    if (auto *card = dynamic_cast<PhotoLineItemText *>(photoLineItem_.get()))
        return card->oTextItem() ? card->oTextItem()->strContent() : QString();
    return {};
}

QString PhotoItemView::videoPath_() const
{
    auto *video = dynamic_cast<PhotoLineItemVideo *>(photoLineItem_.get());
    // Both the flag and the record's type must say video; if they disagree the path is empty.
    return isVideoItem_ && video ? video->strVideoPath() : QString();
}

void PhotoItemView::flushShowForDuration(float duration)
{
    // The call also writes showImageCount_, which keeps the width and the number of cells in step.
    const float width =
        PhotoTrackLayout::itemWidthForDuration(isVideoItem_, duration, float(g_TimeLineRate.get()), &showImageCount_);
    resize(std::max(0, int(width)), height());
}

float PhotoItemView::showDuration() const
{
    return delegate_ ? delegate_->showDuration() : 0;
}

QImage PhotoItemView::getDrawImage() const
{
    const QImage thumb = thumbnailImage_();
    const int w = width(), h = height();
    if (thumb.isNull() || w < 1 || h < 1)
        return {};
    QImage strip(w, h, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    if (isVideoItem_) {
        const QRectF area(4, 8, w - 8, h - 16);
        // A clip narrower than 9 or lower than 17 has no room inside the 4 and 8 margins and
        // yields a null image.
        if (area.width() < 1 || area.height() < 1)
            return {};
        painter.drawImage(area, thumb, centredPart(thumb.rect(), area.size()));
        const qreal band = std::min<qreal>(8, h / 2.0);
        drawFilmEdge(painter, QRectF(0, 0, w, band));
        drawFilmEdge(painter, QRectF(0, h - band, w, band));
        return strip;
    }
    const float zoom = float(g_TimeLineRate.get());
    const float cell = 70.0f * zoom;
    // The crop is worked out once, as every cell shows the same centre part of the thumbnail.
    const QRectF part = centredPart(thumb.rect(), QSizeF(cell, h));
    for (int i = 0; i < showImageCount_; ++i)
        painter.drawImage(QRectF(float(i * 70) * zoom, 0, cell, h), thumb, part);
    for (int i = 1; i < showImageCount_; ++i) {
        // Separators start at cell 1, so the left edge gets none. At zoom 1.5 the first boundary
        // is 105: the dark line goes to 104.5 and the light one to 105, which reads as a groove.
        const qreal e = std::trunc(float(i * 70) * zoom) - 0.5;
        painter.setPen(QPen(QColor::fromRgbF(0.1f, 0.1f, 0.1f), 1));
        painter.drawLine(QPointF(e, 0), QPointF(e, h));
        painter.setPen(QPen(QColor::fromRgbF(0.4f, 0.4f, 0.4f), 1));
        painter.drawLine(QPointF(e + 0.5, 0), QPointF(e + 0.5, h));
    }
    painter.end();
    // Only the rounded shape shows.
    QImage rounded(w, h, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter shape(&rounded);
    shape.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, h), 8, 8);
    shape.fillPath(path, Qt::black);
    // SourceIn keeps the strip only where the filled shape is opaque, so the black fill serves as
    // a mask and its colour never shows. Clips have returned earlier and keep square corners.
    shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
    shape.drawImage(0, 0, strip);
    return rounded;
}

void PhotoItemView::drawImageInRect(QPainter &painter, const QRectF &rect) const
{
    const QImage strip = getDrawImage();
    const QRectF inner = rect.adjusted(2, 2, -2, -2);
    if (!strip.isNull())
        kv::ui::drawWithShadow(painter, inner, kv::ui::Shadow{QPointF(0.5, 0), 4, Qt::black},
                               [&](QPainter &p) { p.drawImage(QRectF(QPointF(0, 0), inner.size()), strip); });
    // Tested apart from the strip, so an item without a thumbnail still shows its mark.
    if (!mediaProblem_.isEmpty())
        drawMissingMark(painter, inner);
}

void PhotoItemView::drawMissingMark(QPainter &painter, const QRectF &inner) const
{
    if (inner.width() < 4 || inner.height() < 4)
        return;
    // The clip, pen and font set below must not reach the frames that paintEvent draws afterwards
    // with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(inner);
    painter.fillRect(inner, QColor(60, 20, 20, 220));
    painter.setPen(QPen(QColor(200, 60, 60), 2));
    // Each stripe climbs to the right by the full height, so the first starts one height left of
    // the area; otherwise the upper left corner would stay bare. The clip cuts off what sticks
    // out.
    for (qreal x = inner.left() - inner.height(); x < inner.right(); x += 12)
        painter.drawLine(QPointF(x, inner.bottom()), QPointF(x + inner.height(), inner.top()));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    const QRectF label = inner.adjusted(4, 4, -4, -4);
    // The match is exact: any other non-empty problem text is shown as "Unreadable", and the full
    // reason stands in the tool tip.
    const QString word = mediaProblem_ == QLatin1String("missing") ? QStringLiteral("Missing") : QStringLiteral("Unreadable");
    const QString file = QFileInfo(photoLineItem_ ? photoLineItem_->mediaFilePath() : QString()).fileName();
    painter.fillRect(QRectF(label.left(), label.top(), label.width(), 30), QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignTop, word + QLatin1Char('\n') + file);
    painter.restore();
}

void PhotoItemView::refreshMediaProblem()
{
    mediaProblem_ = photoLineItem_ ? photoLineItem_->mediaFileProblem() : QString();
    const QString path = photoLineItem_ ? photoLineItem_->mediaFilePath() : QString();
    setToolTip(mediaProblem_.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(path, mediaProblem_));
    setAccessibleDescription(toolTip());
    update();
}

void PhotoItemView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawImageInRect(painter, rect());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(1, 1, width() - 2, height() - 2);
    if (isChoose_m) {
        painter.setPen(QPen(QColor(251, 207, 15), 3));
        painter.drawRoundedRect(frame, 8, 8);
    }
    // Drawn last, so on an item that is both chosen and accepting, the red frame covers the yellow
    // one.
    if (isAccept_m) {
        painter.setPen(QPen(QColor::fromRgbF(0.8f, 0, 0), 4));
        painter.drawRoundedRect(frame, 8, 8);
    }
}

void PhotoItemView::setIsChoose_(bool flag)
{
    // Changes only the flag and the picture. Listening and telling the slot are left to the
    // callers.
    isChoose_m = flag;
    update();
}

void PhotoItemView::setIsAccept_(bool flag)
{
    isAccept_m = flag;
    update();
}

void PhotoItemView::chooseTheItem()
{
    if (isChoose_m)
        return;
    setIsChoose_(true);
    // Broadcast first, then listen, so the item does not hear its own notice.
    TimelineChoiceListener::postChoiceChanged();
    choice_.listen(true);
    // The slot hears of this item last: a previously chosen item answers the broadcast through
    // chooseDidChange, which passes null to its own slot, and that must not undo the new choice.
    if (delegate_)
        delegate_->choosePhotoItem(this);
}

void PhotoItemView::chooseDidChange()
{
    choice_.listen(false);
    setIsChoose_(false);
    if (delegate_)
        delegate_->choosePhotoItem(nullptr);
}

// Neither broadcasts nor tells the slot, so several items can be chosen side by side. Each of them
// listens, and the next plain choice elsewhere clears them.
void PhotoItemView::onlyChooseTheItem(bool flag)
{
    if (isChoose_m == flag)
        return;
    setIsChoose_(flag);
    choice_.listen(flag);
}

void PhotoItemView::commandChooseTheItem()
{
    if (delegate_)
        delegate_->photoItemCommandChoose(this);
}

void PhotoItemView::shiftChooseTheItem()
{
    if (delegate_)
        delegate_->photoItemShiftChoose(this);
}

void PhotoItemView::clearPhotoViewFromView()
{
    if (delegate_)
        delegate_->clearPhotoViewFromView(this);
}

void PhotoItemView::restore(const std::shared_ptr<PhotoLineItem> &record, int cells, float length, bool single, bool video)
{
    photoLineItem_ = record;
    showImageCount_ = cells;
    videoLength_ = length;
    isSinglePhoto_m = single;
    isVideoItem_ = video;
    // Runs after the record is set, since it reads the file's path and problem from it. The width
    // is not touched here.
    refreshMediaProblem();
}

void PhotoItemView::chooseByModifiers(Qt::KeyboardModifiers modifiers)
{
    // Control is tested first, so Control and Shift together act as Control alone.
    if (modifiers & Qt::ControlModifier)
        commandChooseTheItem();
    else if (modifiers & Qt::ShiftModifier)
        shiftChooseTheItem();
    else
        chooseTheItem();
}

void PhotoItemView::mousePressEvent(QMouseEvent *event)
{
    // An item of a single-photo slot leaves presses to its slot.
    if (isSinglePhoto_m || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus();
    chooseByModifiers(event->modifiers());
    pressed_ = true;
    pressPoint_ = event->position().toPoint();
}

void PhotoItemView::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed_ || isSinglePhoto_m) {
        event->ignore();
        return;
    }
    if ((event->position().toPoint() - pressPoint_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag begins, so later move events cannot start a second one from the same
    // press.
    pressed_ = false;
    startDrag();
}

void PhotoItemView::mouseReleaseEvent(QMouseEvent *event)
{
    if (isSinglePhoto_m)
        event->ignore();
    pressed_ = false;
}

void PhotoItemView::startDrag()
{
    QPointer<PhotoTemplateView> slot = delegate_;
    if (!slot)
        return;
    slot->startPhotoDrag(this);
}

void PhotoItemView::contextMenuEvent(QContextMenuEvent *event)
{
    if (isSinglePhoto_m || !delegate_) {
        event->ignore();
        return;
    }
    // A right press is ignored by mousePressEvent, so the item under the menu is chosen here
    // first. That calls into the slot, hence the second test of the pointer.
    chooseByModifiers(event->modifiers());
    if (delegate_)
        delegate_->popUpMenu(event->globalPos());
}

/*
 * Keeps a row of clips whose list order is their left-to-right order, plus a list of the chosen
 * ones in the order they were chosen. Edits change the lists first and then run the layout, which
 * pushes clips right where needed and derives their times from their frames; a zoom goes the other
 * way, from times to frames. After a scale change the zoom step must therefore come before any
 * call that reads times from frames, or the old pixels would be turned into wrong times. A group
 * move first records the chosen frames and then places the clips relative to that record.
 */
#include "editor/ClipTrackController.h"

#include "editor/TrackClipView.h"

#include <QDrag>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kFirstClipX = 4;

// Smallest x and largest right edge of the clips.
std::pair<qreal, qreal> span(const QList<TrackClipView *> &clips)
{
    // An empty list would leave these extreme start values in the result, so callers check for
    // clips first.
    qreal left = std::numeric_limits<qreal>::max(), right = std::numeric_limits<qreal>::lowest();
    for (const TrackClipView *clip : clips) {
        left = std::min(left, clip->frameYUp().x());
        right = std::max(right, clip->frameYUp().right());
    }
    return {left, right};
}
} // namespace

ClipTrackController::ClipTrackController(int chosenKind) : chosenKind_(chosenKind) {}

ClipTrackController::~ClipTrackController()
{
    // Clips are detached before the view deletes them as its children, so none is left pointing at
    // this controller while it goes away.
    for (TrackClipView *clip : items_)
        clip->setOwner(nullptr);
    delete view_.data();
}

void ClipTrackController::setView(QWidget *view)
{
    view_ = view;
}

// --- layout -------------------------------------------------------------------------------

int ClipTrackController::getInsertNumFromPointX(float x) const
{
    for (int i = 0; i < items_.size(); ++i) {
        const QRectF f = items_[i]->frameYUp();
        // A middle exactly at x counts as left of it, so the insert place is then after that clip.
        if (f.x() + f.width() / 2 > x)
            return i;
    }
    return int(items_.size());
}

void ClipTrackController::refreshLayout()
{
    float limit = kFirstClipX;
    for (TrackClipView *clip : items_) {
        QRectF f = clip->frameYUp();
        // Only a clip that starts too far left is moved, so gaps between clips survive.
        if (f.x() < limit)
            f.moveLeft(limit);
        clip->setFrameYUp(f);
        // The fraction is dropped: a clip at 4 with width 50.6 ends at 54.6, and the next may
        // start at 54.
        limit = std::trunc(float(f.x() + f.width()));
        clip->setClipTimes(getTimeForScalePixel(float(f.x())), getTimeForScalePixel(float(f.x() + f.width())));
        clip->flushCursorRectForDrag();
    }
    itemsChanged();
    flushTimeLineBackViewSize();
    changeTheProject();
}

void ClipTrackController::refreshItemTime()
{
    for (TrackClipView *clip : items_) {
        const QRectF f = clip->frameYUp();
        clip->setClipTimes(getTimeForScalePixel(float(f.x())), getTimeForScalePixel(float(f.x() + f.width())));
    }
    itemsChanged();
}

void ClipTrackController::flushZoomValue()
{
    for (TrackClipView *clip : items_) {
        QRectF f = clip->frameYUp();
        // If the owner maps 2 s to 40 and 5 s to 100, the clip gets x 40 and width 60. The times
        // stay untouched, so no project change is reported.
        const float x = getScalePixelForTime(clip->clipStartTime());
        f.moveLeft(x);
        f.setWidth(getScalePixelForTime(clip->clipEndTime()) - x);
        clip->setFrameYUp(f);
        clip->flushCursorRectForDrag();
    }
    itemsChanged();
    flushTimeLineBackViewSize();
}

float ClipTrackController::getLinePixelLength() const
{
    return items_.isEmpty() ? 0 : float(items_.last()->frameYUp().right());
}

qreal ClipTrackController::clipY() const
{
    return view_ ? (view_->height() - TrackClipView::kClipHeight) / 2 : 0;
}

// --- selection ----------------------------------------------------------------------------

void ClipTrackController::chooseItem(TrackClipView *item)
{
    // Only the list changes here; the clip's own chosen look is not touched.
    chosen_.clear();
    if (item)
        chosen_.append(item);
    flushChooseItemType();
}

void ClipTrackController::commandChoose(TrackClipView *item)
{
    // The notification makes chosen views clear themselves, so it is posted only while nothing is
    // chosen here; otherwise it would also drop the clips this click should add to.
    if (chosen_.isEmpty())
        kv::NotificationCenter::defaultCenter().postNotification(kChooseTimeLineItemViewDidChange);
    if (chosen_.contains(item)) {
        item->onlyChooseTheItem(false);
        chosen_.removeAll(item);
    } else {
        item->onlyChooseTheItem(true);
        chosen_.append(item);
    }
    flushChooseItemType();
}

void ClipTrackController::shiftChoose(TrackClipView *item)
{
    if (chosen_.isEmpty()) {
        kv::NotificationCenter::defaultCenter().postNotification(kChooseTimeLineItemViewDidChange);
        item->onlyChooseTheItem(true);
        chosen_.append(item);
    } else {
        // The first chosen clip is the anchor. Both indexes are read before the notification
        // below, which empties the list. The range is then added in track order, so its leftmost
        // clip becomes the next anchor: from 4, a Shift click on 2 chooses 2 to 4, and one on 5
        // then chooses 2 to 5.
        const int a = int(items_.indexOf(chosen_.first()));
        const int b = int(items_.indexOf(item));
        if (a != b && a >= 0 && b >= 0) {
            // Every chosen view clears itself and empties this list through chooseItem(nullptr).
            kv::NotificationCenter::defaultCenter().postNotification(kChooseTimeLineItemViewDidChange);
            chosen_.clear();
            for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
                items_[i]->onlyChooseTheItem(true);
                chosen_.append(items_[i]);
            }
        }
    }
    flushChooseItemType();
}

void ClipTrackController::flushChooseItemType()
{
    if (delegate_)
        delegate_->chooseItemType(chosen_.size() == 1 ? chosenKind_ : -1);
}

TrackClipView *ClipTrackController::singleChosenItem() const
{
    return chosen_.size() == 1 ? chosen_.first() : nullptr;
}

// --- neighbour limits and group moves -----------------------------------------------------

float ClipTrackController::getPreItemMixPointX(const TrackClipView *item) const
{
    const auto i = items_.indexOf(item);
    return i > 0 ? float(items_[i - 1]->frameYUp().right()) : 0;
}

float ClipTrackController::getNextItemMixPointX(const TrackClipView *item) const
{
    const auto i = items_.indexOf(item);
    // -1 means there is no clip to the right, as 0 could be a real position.
    return i >= 0 && i + 1 < items_.size() ? float(items_[i + 1]->frameYUp().x()) : -1;
}

float ClipTrackController::getPreSumItemMixPointX() const
{
    // The chosen list follows click order, so the lowest track index has to be searched for.
    // Unchosen clips between chosen ones set no limit: with 1 and 3 chosen, the limits come from 0
    // and 4.
    qsizetype lowest = -1;
    for (const TrackClipView *clip : chosen_) {
        const auto i = items_.indexOf(clip);
        if (i >= 0 && (lowest < 0 || i < lowest))
            lowest = i;
    }
    return lowest >= 1 ? float(items_[lowest - 1]->frameYUp().right()) : 0;
}

float ClipTrackController::getNextSumItemMixPointX() const
{
    qsizetype highest = -1;
    for (const TrackClipView *clip : chosen_)
        highest = std::max(highest, items_.indexOf(clip));
    return highest >= 0 && highest + 1 < items_.size() ? float(items_[highest + 1]->frameYUp().x()) : -1;
}

int ClipTrackController::getItemIndexNum(const TrackClipView *item) const
{
    return int(items_.indexOf(item));
}

QRectF ClipTrackController::getDragItemSumRect()
{
    // Records the frames that moveChooseItemX works from, so this must run at the start of each
    // group move.
    dragItemsRect_.clear();
    if (chosen_.isEmpty())
        return QRectF();
    for (const TrackClipView *clip : chosen_)
        dragItemsRect_.append(clip->frameYUp());
    const auto [left, right] = span(chosen_);
    return QRectF(left, 0, right - left, view_ ? view_->height() : 0);
}

void ClipTrackController::moveChooseItemX(float dx)
{
    // dx counts from the recorded frames, not from the last call: 5 and then 8 leaves the clips 8
    // px from their start. Frames pair with clips by index, so the selection must stay the same
    // during the move. Times are not updated here.
    for (int i = 0; i < chosen_.size() && i < dragItemsRect_.size(); ++i)
        chosen_[i]->setFrameYUp(dragItemsRect_[i].translated(dx, 0));
}

float ClipTrackController::getViewDragImageLocal(const TrackClipView *item) const
{
    if (chosen_.isEmpty())
        return float(item->frameYUp().x());
    // The clip's offset inside the drag image, whose left edge is that of the leftmost chosen
    // clip.
    return float(item->frameYUp().x() - span(chosen_).first);
}

QImage ClipTrackController::getDragImage() const
{
    if (chosen_.isEmpty() || !view_)
        return QImage();
    const auto [left, right] = span(chosen_);
    const int w = int(right - left), h = view_->height();
    if (right - left < 1 || h < 1)
        return QImage();
    // The clips are drawn opaque first and faded as one picture afterwards, so overlapping parts
    // do not show through each other.
    QImage drawn(w, h, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const TrackClipView *clip : chosen_) {
            const QRectF f = clip->frameYUp();
            // y-up frame to the image's y-down rows.
            clip->drawViewItemInRect(painter, QRectF(f.x() - left, h - f.y() - f.height(), f.width(), f.height()));
        }
    }
    QImage faded(w, h, QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.7);
    painter.drawImage(0, 0, drawn);
    return faded;
}

void ClipTrackController::runDrag(QDrag *drag)
{
    if (!dragRunner_) {
        drag->exec(Qt::CopyAction);
        return;
    }
    dragRunner_(drag);
    drag->deleteLater();
}

// --- editing ------------------------------------------------------------------------------

void ClipTrackController::dragItemsInsrtPointX(float x)
{
    // The place is found before anything moves, and the run is gathered in track order, whatever
    // the click order was.
    int p = getInsertNumFromPointX(x);
    QList<TrackClipView *> run;
    for (TrackClipView *clip : items_)
        if (chosen_.contains(clip))
            run.append(clip);
    for (int n = 0; n < run.size(); ++n) {
        TrackClipView *clip = run[n];
        // Taking out a clip that stands before the insert place shifts that place down by one. For
        // A B C D with A and B moved to place 3, A gives B C A D and B then gives C A B D.
        if (items_.indexOf(clip) < p)
            --p;
        items_.removeOne(clip);
        items_.insert(p, clip);
        ++p;
        // Only the first clip is put at x; the layout pushes the others right where they would
        // overlap.
        if (n == 0) {
            QRectF f = clip->frameYUp();
            f.moveLeft(x);
            clip->setFrameYUp(f);
        }
    }
    refreshLayout();
}

bool ClipTrackController::deleteChosenItem()
{
    if (chosen_.isEmpty())
        return false;
    // removeItem also takes the clip out of this list, which is what ends the loop.
    while (!chosen_.isEmpty())
        removeItem(chosen_.first());
    flushChooseItemType();
    refreshLayout();
    if (view_)
        view_->setFocus();
    return true;
}

void ClipTrackController::clearAllData()
{
    dragItemsRect_.clear();
    chosen_.clear();
    while (!items_.isEmpty())
        removeItem(items_.first());
    flushChooseItemType();
    itemsChanged();
    if (view_)
        view_->setFocus();
}

// Neither lays out the row nor calls itemsChanged; that is left to the caller. The index is
// clamped, so 99 in a row of 4 appends.
void ClipTrackController::insertItem(TrackClipView *item, int index)
{
    item->setOwner(this);
    if (view_ && item->parentWidget() != view_)
        item->setParent(view_);
    item->syncGeometry();
    // Qt hides a widget when its parent changes, so it has to be shown again.
    item->show();
    items_.insert(std::clamp(index, 0, int(items_.size())), item);
}

void ClipTrackController::removeItem(TrackClipView *item)
{
    // The clip leaves both lists first, so neither keeps a pointer to it once the deferred
    // deletion runs.
    chosen_.removeAll(item);
    items_.removeAll(item);
    item->onlyChooseTheItem(false);
    item->setOwner(nullptr);
    item->hide();
    item->setParent(nullptr);
    item->deleteLater();
}

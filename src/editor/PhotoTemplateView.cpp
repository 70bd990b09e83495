/*
 * Shows one slot of the photo track as a widget and keeps its photo views, the records behind them
 * and its drawing in step. The views stand in play order in aryPhotoItems_; a slideshow plays the
 * records copied from them into slideLineItem_, a single-photo slot plays photoLineItem_. A change
 * of photos runs in a fixed order: attach or detach views, apply the one-photo rule, sync the
 * records, then place the views. The track has to be laid out after that, because the slot's width
 * may differ. Choices and drops that concern other slots go through delegate_, and such a call can
 * end with this slot being deleted.
 */
#include "editor/PhotoTemplateView.h"

#include "editor/PhotoLineViewController.h"
#include "editor/PhotoTrackDragPayloads.h"
#include "editor/PhotoTrackLayout.h"
#include "platform/ui/UiDrawing.h"
#include "platform/ui/UiGeometry.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/RenderController.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace {

// Vertical positions are thought of from the slot's bottom edge, while Qt counts from the top, so
// the code below subtracts them from this height.
constexpr qreal kH = PhotoTrackLayout::kSlotHeight;

QFont labelFont()
{
    return kv::ui::fontOfSize(QStringLiteral("Lucida Grande"), 11);
}

int templateType(const TemplateDicInfo &info)
{
    return quartzTypeFromString(info.value(TemplateKeys::QuartzType).toString());
}

} // namespace

PhotoTemplateView::PhotoTemplateView(QWidget *parent) : QWidget(parent)
{
    // A new slot is parked left of the track with no width, so nothing of it shows before the
    // first layout places it.
    setGeometry(-1000, 0, 0, int(kH));
    // The box gets no parent here, so the slot deletes it itself in the destructor.
    transitionViewItem_ = new TransitionViewItem();
    transitionViewItem_->setDelegate(this);
    slideLineItem_ = SlideLineItem::create();
    if (auto background = slideLineItem_->oSlideshowBGItem())
        background->setStrProjectPath(g_ProjectPath.get());
    setIsSinglePhotoTemplate_(true);
}

PhotoTemplateView::~PhotoTemplateView()
{
    // The photo views are child widgets and are destroyed after this body, by the base class.
    // Their link back is cut first so that they cannot call into a slot that is already half gone.
    // A view that answers to another delegate keeps it.
    choice_.listen(false);
    for (PhotoItemView *view : aryPhotoItems_)
        if (view->delegate() == this)
            view->setDelegate(nullptr);
    // The box lies on the track, not in the slot.
    delete transitionViewItem_.data();
}

// --- kind -----------------------------------------------------------------------------------

void PhotoTemplateView::setIsSinglePhotoTemplate_(bool flag)
{
    // Only the kind flag changes here: the caller has to set photoLineItem_ and the views' own
    // single-photo flag. The cached play slot was built for the former kind and is dropped.
    isSinglePhotoTemplate_m = flag;
    // A single-photo slot takes only templates; a slideshow slot takes all four kinds of drag.
    setAcceptDrops(true);
    playSlot_.reset();
}

bool PhotoTemplateView::isContainTransition_() const
{
    // The record that plays for the current kind decides; the other record may exist too but is
    // not asked.
    if (isSinglePhotoTemplate_m)
        return photoLineItem_ && photoLineItem_->isTransitionUsed();
    return slideLineItem_ && slideLineItem_->isTransitionUsed();
}

void PhotoTemplateView::setIsContainTransition_(bool flag)
{
    // Both records get the flag, so the transition stays on or off when the slot later changes its
    // kind.
    if (photoLineItem_)
        photoLineItem_->useTransitionOrNot(flag);
    if (slideLineItem_)
        slideLineItem_->useTransitionOrNot(flag);
}

void PhotoTemplateView::setSlideOnlyOnePhoto_(bool flag)
{
    // An unchanged flag returns without syncing the records, so callers that changed the photos
    // call syncRecords themselves afterwards. A single-photo slot has no one-photo state to
    // switch.
    if (flag == slideOnlyOnePhoto_m || isSinglePhotoTemplate_m)
        return;
    slideOnlyOnePhoto_m = flag;
    if (flag && aryPhotoItems_.size() == 1 && aryPhotoItems_.first()->isVideoItem()) {
        // A slideshow never holds one clip: the slot becomes a single-photo slot.
        setIsSinglePhotoTemplate_(true);
        aryPhotoItems_.first()->setIsSinglePhoto_(true);
        // From here on the clip's own record supplies the durations and the play data.
        photoLineItem_ = aryPhotoItems_.first()->photoLineItem();
        return;
    }
    syncRecords();
}

void PhotoTemplateView::syncRecords()
{
    // Rebuilds the slideshow's record list from the views. The one-photo flag must be up to date
    // before this runs, since it decides the doubling: views A and B give A, B, but a lone picture
    // A gives A, A.
    if (!slideLineItem_)
        return;
    QList<std::shared_ptr<PhotoLineItem>> records;
    for (PhotoItemView *view : aryPhotoItems_)
        records.append(view->photoLineItem());
    // A one-photo slideshow plays its picture as both its first and its last photo.
    if (!isSinglePhotoTemplate_m && slideOnlyOnePhoto_m && records.size() == 1)
        records.append(records.first());
    slideLineItem_->setMtAryPhotoLineItems(records);
    playSlot_.reset();
}

std::shared_ptr<PhotoLineItem> PhotoTemplateView::photoPlayData() const
{
    // Null for a slideshow as well as for a slot with nothing to play, so callers can use the
    // result as the test for a playable single photo.
    return isSinglePhotoTemplate_m && hasPlayData() ? photoLineItem_ : nullptr;
}

std::shared_ptr<PhotoTemplateSlot> PhotoTemplateView::playSlot()
{
    // The play slot is built on first request and then handed out again, so repeated calls yield
    // the same object until a change of kind or photos drops it.
    if (!hasPlayData())
        return nullptr;
    if (!playSlot_)
        playSlot_ = isSinglePhotoTemplate_m ? PhotoTemplateSlot::singlePhoto(photoLineItem_)
                                            : PhotoTemplateSlot::slideshow(slideLineItem_);
    return playSlot_;
}

QImage PhotoTemplateView::transThumbnailImage() const
{
    if (isSinglePhotoTemplate_m)
        return photoLineItem_ ? photoLineItem_->imgTransitionThumb() : QImage();
    return slideLineItem_ ? slideLineItem_->imgTransitionThumb() : QImage();
}

// --- durations and layout -------------------------------------------------------------------

float PhotoTemplateView::fShowDuration_() const
{
    // The time the content itself is shown, without the transition. For a slideshow this is a
    // different figure from getDuration, which reads the meta duration.
    if (isSinglePhotoTemplate_m)
        return photoLineItem_ ? float(photoLineItem_->motionDuration()) : 0;
    return slideLineItem_ ? float(slideLineItem_->slideshowDuration()) : 0;
}

float PhotoTemplateView::fTransDuration_() const
{
    // A transition that is switched off counts as 0 seconds, whatever duration its record reports.
    if (!isContainTransition_())
        return 0;
    if (isSinglePhotoTemplate_m)
        return photoLineItem_ ? float(photoLineItem_->transitionDuration()) : 0;
    return slideLineItem_ ? float(slideLineItem_->transitionDuration()) : 0;
}

float PhotoTemplateView::fSlideDuration_() const
{
    if (!hasPlayData())
        return 0;
    if (isSinglePhotoTemplate_m)
        return photoLineItem_ ? float(photoLineItem_->renderDuration()) : 0;
    return slideLineItem_ ? float(slideLineItem_->renderDuration()) : 0;
}

float PhotoTemplateView::getDuration() const
{
    // This is the duration handed to the photo views through flushAllphotoItemDuration. An empty
    // slot has none, even while its slideshow record still exists.
    if (aryPhotoItems_.isEmpty())
        return 0;
    if (isSinglePhotoTemplate_m)
        return photoLineItem_ ? float(photoLineItem_->motionDuration()) : 0;
    return slideLineItem_ ? float(slideLineItem_->slideshowMetaDuration()) : 0;
}

float PhotoTemplateView::getVideoStartRate() const
{
    // A single photo or clip has no start ratio inside a slideshow, so it reports 0.
    return isSinglePhotoTemplate_m || !slideLineItem_ ? 0 : float(slideLineItem_->slideshowVideoStartRatio());
}

void PhotoTemplateView::flushAllphotoItemDuration(float duration)
{
    for (PhotoItemView *view : aryPhotoItems_)
        view->flushShowForDuration(duration);
}

void PhotoTemplateView::refreshPhotoItemPoint()
{
    // Places the views side by side from their present widths and fits the slot around them.
    // Anything that changes a view's width, such as a new zoom, has to run first. The slot's own x
    // is left to the track's layout.
    QList<float> widths;
    for (PhotoItemView *view : aryPhotoItems_)
        widths.append(float(view->width()));
    const PhotoTrackLayout::ItemRow row = PhotoTrackLayout::placeItems(widths, isSinglePhotoTemplate_m);
    // A negative width means that the row could not be placed; the old positions and the old slot
    // width then stay as they are.
    if (row.slotWidth < 0)
        return;
    for (int i = 0; i < int(aryPhotoItems_.size()); ++i)
        aryPhotoItems_[i]->move(int(row.xs[i]), int(kH) - PhotoTrackLayout::kItemY - PhotoTrackLayout::kItemHeight);
    resize(int(row.slotWidth), height());
    update();
}

void PhotoTemplateView::flushZoomValue()
{
    // The views take the new zoom first, because the placement reads their widths.
    for (PhotoItemView *view : aryPhotoItems_)
        view->flushZoomValue();
    refreshPhotoItemPoint();
}

SlotGeometry PhotoTemplateView::slotGeometry() const
{
    // Copies the slot's layout into plain values, so the time axis can be computed without
    // touching a widget. The slot and box positions are track coordinates, while the items' x is
    // relative to the slot.
    SlotGeometry g;
    g.x = float(x());
    g.width = float(width());
    if (transitionViewItem_) {
        g.boxX = float(transitionViewItem_->x());
        g.boxWidth = float(transitionViewItem_->width());
    }
    g.containsTransition = isContainTransition_();
    g.transDuration = fTransDuration_();
    g.showDuration = fShowDuration_();
    g.slideDuration = fSlideDuration_();
    // A slot with one photo maps time to width evenly. Only a slideshow of several photos needs
    // the ratios and the item list filled in below; for the others they keep their defaults.
    g.linear = isSinglePhotoTemplate_m || slideOnlyOnePhoto_m;
    if (!g.linear && slideLineItem_) {
        g.metaDuration = float(slideLineItem_->slideshowMetaDuration());
        g.firstRatio = float(slideLineItem_->slideshowFirstRatio());
        g.lastRatio = float(slideLineItem_->slideshowLastRatio());
        for (PhotoItemView *view : aryPhotoItems_)
            g.items.append({float(view->x()), float(view->width()), view->isVideoItem(), view->videoLength()});
    }
    return g;
}

// --- templates ------------------------------------------------------------------------------

bool PhotoTemplateView::canAcceptInfoDic(const TemplateDicInfo &info) const
{
    // A slot without photos takes no template, because there would be nothing to apply it to;
    // otherwise the record of the current kind decides.
    if (aryPhotoItems_.isEmpty())
        return false;
    if (isSinglePhotoTemplate_m)
        return photoLineItem_ && photoLineItem_->canAcceptInfoDic(info);
    return slideLineItem_ && slideLineItem_->canAcceptInfoDic(info);
}

void PhotoTemplateView::setSlideTemplateDicInfo(const TemplateDicInfo &info)
{
    // A template can bring another duration, so after the record is updated the views get the new
    // duration and are placed again. The track itself is not laid out here; dropTemplate does
    // that.
    if (aryPhotoItems_.isEmpty())
        return;
    if (isSinglePhotoTemplate_m) {
        if (photoLineItem_)
            photoLineItem_->updateTheInfoDic(info);
    } else if (slideLineItem_) {
        slideLineItem_->updateTheInfoDic(info);
    }
    flushAllphotoItemDuration(getDuration());
    refreshPhotoItemPoint();
}

void PhotoTemplateView::setTransTemplateDicInfo(const TemplateDicInfo &info)
{
    if (aryPhotoItems_.isEmpty())
        return;
    const auto library = g_renderController.get();
    // Without a render controller the thumbnail is a null image, and the template is still
    // applied.
    const QImage thumb = library ? library->thumbnailWithInformation(info) : QImage();
    if (isSinglePhotoTemplate_m && photoLineItem_) {
        photoLineItem_->updateTransitionThumbnail(thumb);
        photoLineItem_->updateTheInfoDic(info);
    } else if (!isSinglePhotoTemplate_m && slideLineItem_) {
        slideLineItem_->updateTransitionThumbnail(thumb);
        slideLineItem_->updateTheInfoDic(info);
    }
    // The box holds its own copy of the picture to show, so it is updated along with the record.
    if (transitionViewItem_)
        transitionViewItem_->setShowThumbnailImage_(thumb);
}

// --- adding and removing photos -------------------------------------------------------------

void PhotoTemplateView::attachItem(PhotoItemView *view, int index)
{
    // Takes a view into the slot, leaving the records and the placement stale until the caller has
    // applied the one-photo rule, synced and placed the views. The index is forced into range: in
    // a slot of 3 photos, 7 becomes 3 and -1 becomes 0.
    index = std::clamp(index, 0, int(aryPhotoItems_.size()));
    if (isSinglePhotoTemplate_m)
        photoLineItem_ = view->photoLineItem();
    view->setIsSinglePhoto_(isSinglePhotoTemplate_m);
    view->setDelegate(this);
    // Giving a widget a new parent hides it, which is why show() follows. The view waits off to
    // the left until refreshPhotoItemPoint places it.
    view->setParent(this);
    view->move(-1000, int(kH) - PhotoTrackLayout::kItemY - PhotoTrackLayout::kItemHeight);
    view->show();
    aryPhotoItems_.insert(index, view);
    playSlot_.reset();
}

void PhotoTemplateView::detachItem(PhotoItemView *view)
{
    // Takes a view out without deleting it: it ends up hidden and without a parent, and the caller
    // must put it into another slot or delete it. As with attachItem, the records and the
    // placement are left for the caller to bring up to date.
    aryPhotoItems_.removeAll(view);
    aryChoosePhotoItems_.removeAll(QPointer<PhotoItemView>(view));
    view->onlyChooseTheItem(false);
    view->hide();
    view->setParent(nullptr);
    if (view->delegate() == this)
        view->setDelegate(nullptr);
    // A single-photo slot must not go on playing the record of a photo that has left, so it falls
    // back to its first remaining photo or to none.
    if (isSinglePhotoTemplate_m && photoLineItem_ == view->photoLineItem())
        photoLineItem_ = aryPhotoItems_.isEmpty() ? nullptr : aryPhotoItems_.first()->photoLineItem();
    playSlot_.reset();
}

void PhotoTemplateView::finishAdding()
{
    // The flag comes first because syncRecords reads it. The sync is still called on its own,
    // since the setter does nothing when the flag stays the same, for example when a third photo
    // joins two.
    setSlideOnlyOnePhoto_(!isSinglePhotoTemplate_m && aryPhotoItems_.size() == 1);
    syncRecords();
    if (!aryPhotoItems_.isEmpty()) {
        flushAllphotoItemDuration(getDuration());
        refreshPhotoItemPoint();
    }
}

PhotoItemView *PhotoTemplateView::addLoadedItem(const PhotoItemData &data, int index)
{
    // A negative index appends. The step that completes the change is left out so that several
    // items can be added in a row; finishAdding has to follow.
    auto *view = new PhotoItemView(data);
    attachItem(view, index < 0 ? int(aryPhotoItems_.size()) : index);
    return view;
}

void PhotoTemplateView::insertPhotoItems(const QList<PhotoItemView *> &views, int index)
{
    // Noted before the loop, since the first attached view already makes the slot non-empty.
    // Photos added to existing ones are chosen so that they stand out; in a slot that was empty
    // none are.
    const bool heldPhotos = !aryPhotoItems_.isEmpty();
    index = std::clamp(index, 0, int(aryPhotoItems_.size()));
    for (PhotoItemView *view : views) {
        // The index moves along with each view, so the views keep their order: two views inserted
        // at 1 into a slot of three land at 1 and 2.
        attachItem(view, index++);
        if (heldPhotos)
            photoItemCommandChoose(view);
    }
    finishAdding();
}

void PhotoTemplateView::deleteChosenItem()
{
    if (aryChoosePhotoItems_.isEmpty())
        return;
    // detachItem removes entries from the list of chosen photos, so the loop walks a copy.
    const QList<QPointer<PhotoItemView>> chosen = aryChoosePhotoItems_;
    for (const QPointer<PhotoItemView> &view : chosen) {
        if (!view || !aryPhotoItems_.contains(view.data()))
            continue;
        detachItem(view);
        // Deletion waits for the event loop, because the request may come from an event that the
        // view is still handling.
        view->deleteLater();
    }
    aryChoosePhotoItems_.clear();
    // If one clip is left, this turns the slideshow into a single-photo slot. If nothing is left,
    // the slot itself stays, empty.
    setSlideOnlyOnePhoto_(!isSinglePhotoTemplate_m && aryPhotoItems_.size() == 1);
    syncRecords();
    refreshPhotoItemPoint();
}

void PhotoTemplateView::clearPhotoViewFromView(PhotoItemView *view)
{
    // The view survives this call without a parent and belongs to the caller. Unlike a bare
    // detachItem, this leaves the slot complete: rule applied, records synced, remaining views
    // placed.
    if (!view || !aryPhotoItems_.contains(view))
        return;
    detachItem(view);
    setSlideOnlyOnePhoto_(!isSinglePhotoTemplate_m && aryPhotoItems_.size() == 1);
    syncRecords();
    refreshPhotoItemPoint();
}

int PhotoTemplateView::dragInsertPointXDrawLine(float px) const
{
    // The photo is inserted before the first view whose middle lies right of the pointer. With
    // views at 10 and 100, each 80 wide, the middles are 50 and 140: a pointer at 49 gives 0, at
    // 50 or 60 gives 1, at 150 gives 2, the end.
    for (int i = 0; i < int(aryPhotoItems_.size()); ++i) {
        const PhotoItemView *view = aryPhotoItems_.at(i);
        if (view->x() + view->width() / 2.0f > px)
            return i;
    }
    return int(aryPhotoItems_.size());
}

void PhotoTemplateView::setInsertLineNum(int n)
{
    // -1 means no insert place: the red marker is not drawn, and dropEvent takes in no photos,
    // slots or files.
    insertLineNum_ = n;
    update();
}

void PhotoTemplateView::dragAcceptPhotoItem(const QList<int> &photoIndices, int slotIndex)
{
    // The indices name photos of the slot at slotIndex as it was when the drag began. Without that
    // slot, or without an insert place set by a preceding drag move, nothing moves.
    PhotoTemplateView *source = delegate_ ? delegate_->getTemplateItemAtIndex(slotIndex) : nullptr;
    if (!source || insertLineNum_ < 0)
        return;
    // The loop below corrects each index by the number of photos already taken out, which works
    // only for ascending, distinct indices. With 1 given twice, the second round would look at 0
    // and take a wrong photo.
    QList<int> sorted = photoIndices;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<PhotoItemView *> moving;
    int k = 0;
    for (int index : sorted) {
        const int at = index - k;
        if (at < 0 || at >= int(source->aryPhotoItems_.size()))
            continue; // names no photo of the source slot
        PhotoItemView *view = source->aryPhotoItems_.at(at);
        // Taking out a photo in front of the marker shifts the marker one place left. With A B C
        // D, photos 0 and 2 and the marker at 3: A leaves (marker 2), C is now at 1 and leaves
        // (marker 1), and B D becomes B A C D.
        if (source == this && at < insertLineNum_)
            --insertLineNum_;
        moving.append(view);
        // A move inside this slot takes the item out without the one-photo rule, which would
        // turn a slideshow left with one clip for a moment into a single-photo slot; the rule
        // runs once the items are back.
        if (source == this)
            detachItem(view);
        else
            view->clearPhotoViewFromView();
        ++k;
    }
    for (PhotoItemView *view : moving) {
        attachItem(view, insertLineNum_);
        // photoItemCommandChoose toggles, so the view is first brought to the unchosen state; the
        // moved photos end up chosen.
        view->onlyChooseTheItem(false);
        photoItemCommandChoose(view);
        ++insertLineNum_;
    }
    // The views are not placed here and the marker stays behind the last moved photo; dropEvent
    // resets the marker and does both layouts.
    setSlideOnlyOnePhoto_(!isSinglePhotoTemplate_m && aryPhotoItems_.size() == 1);
    syncRecords();
}

// --- choice of the slot ---------------------------------------------------------------------

void PhotoTemplateView::setIsChoose_(bool flag)
{
    // Changes only the look of the slot and its box. Listening for other choices and telling the
    // track are left to the callers.
    isChoose_m = flag;
    if (transitionViewItem_)
        transitionViewItem_->setIsChoose_(flag);
    update();
}

void PhotoTemplateView::setIsAccept_(bool flag)
{
    isAccept_m = flag;
    if (transitionViewItem_)
        transitionViewItem_->setIsAccept_(flag);
    // paintEvent draws the accept outline for slideshows only, so in a single-photo slot the photo
    // view shows it instead.
    if (isSinglePhotoTemplate_m && !aryPhotoItems_.isEmpty())
        aryPhotoItems_.first()->setIsAccept_(flag);
    update();
}

void PhotoTemplateView::chooseTheItem()
{
    if (isChoose_m)
        return;
    setIsChoose_(true);
    // The notice makes other choices on the timeline give way. It goes out before this slot
    // listens, as the slot would otherwise undo its own choice in chooseDidChange. The track is
    // told last, so this slot is the final word after the others have reported that they are no
    // longer chosen.
    TimelineChoiceListener::postChoiceChanged();
    choice_.listen(true);
    if (delegate_)
        delegate_->chooseTemplate(this, false);
}

void PhotoTemplateView::commandChooseTheItem()
{
    // Toggling one slot within a larger choice needs the list of chosen slots, which the track
    // keeps.
    if (delegate_)
        delegate_->templateItemCommandChoose(this);
}

void PhotoTemplateView::shiftChooseTheItem()
{
    // A range runs over neighbouring slots, and only the track knows their order.
    if (delegate_)
        delegate_->templateItemShiftChoose(this);
}

void PhotoTemplateView::onlyChooseTheItem(bool flag)
{
    // Sets the choice without posting a notice or telling the track, so several slots can be
    // chosen side by side. The slot listens exactly while it is chosen.
    if (flag == isChoose_m)
        return;
    setIsChoose_(flag);
    choice_.listen(flag);
}

void PhotoTemplateView::chooseDidChange()
{
    // Something else on the timeline was chosen: the slot stops listening, drops its highlight and
    // reports that no slot is chosen.
    choice_.listen(false);
    setIsChoose_(false);
    if (delegate_)
        delegate_->chooseTemplate(nullptr, false);
}

// --- choice of photos -----------------------------------------------------------------------

void PhotoTemplateView::reportPhotoChoice()
{
    // Entries of views deleted in the meantime have become null. They go first, or a list holding
    // nothing else would count as a choice.
    aryChoosePhotoItems_.removeAll(QPointer<PhotoItemView>());
    if (delegate_)
        delegate_->chooseTemplate(aryChoosePhotoItems_.isEmpty() ? nullptr : this, true);
}

void PhotoTemplateView::choosePhotoItem(PhotoItemView *view)
{
    // Records the one chosen photo and reports it, without touching highlights or posting a
    // notice. Null, or a view of another slot, clears the choice.
    aryChoosePhotoItems_.clear();
    if (view && aryPhotoItems_.contains(view))
        aryChoosePhotoItems_.append(view);
    reportPhotoChoice();
}

void PhotoTemplateView::photoItemCommandChoose(PhotoItemView *view)
{
    if (!view || !aryPhotoItems_.contains(view))
        return;
    // The notice is posted only for the first photo of a group, since it would otherwise undo the
    // photos already chosen here. With A chosen, a command click on B gives A and B, and another
    // on A leaves B.
    if (aryChoosePhotoItems_.isEmpty())
        TimelineChoiceListener::postChoiceChanged();
    if (aryChoosePhotoItems_.contains(QPointer<PhotoItemView>(view))) {
        view->onlyChooseTheItem(false);
        aryChoosePhotoItems_.removeAll(QPointer<PhotoItemView>(view));
    } else {
        view->onlyChooseTheItem(true);
        aryChoosePhotoItems_.append(view);
    }
    reportPhotoChoice();
}

void PhotoTemplateView::photoItemShiftChoose(PhotoItemView *view)
{
    if (!view || !aryPhotoItems_.contains(view))
        return;
    if (aryChoosePhotoItems_.isEmpty()) {
        TimelineChoiceListener::postChoiceChanged();
        view->onlyChooseTheItem(true);
        aryChoosePhotoItems_.append(view);
    } else {
        // The range starts at the first entry of the list. The entries are added again in slot
        // order, so the anchor can move: anchor 4 and a click on 1 choose photos 1 to 4, and photo
        // 1 is the next anchor.
        PhotoItemView *anchor = aryChoosePhotoItems_.first();
        if (anchor == view)
            return;
        const int a = int(aryPhotoItems_.indexOf(anchor)), b = int(aryPhotoItems_.indexOf(view));
        // The notice clears the existing choice, including the photos of this slot, before the
        // range is chosen anew. The positions were read beforehand.
        TimelineChoiceListener::postChoiceChanged();
        aryChoosePhotoItems_.clear();
        if (a >= 0)
            for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
                aryPhotoItems_[i]->onlyChooseTheItem(true);
                aryChoosePhotoItems_.append(aryPhotoItems_[i]);
            }
    }
    reportPhotoChoice();
}

PhotoItemView *PhotoTemplateView::choosePhotoItem() const
{
    // Null for no photo and also for several, so a caller gets a view only when the choice is
    // unambiguous.
    const QList<PhotoItemView *> chosen = chosenPhotoItems();
    return chosen.size() == 1 ? chosen.first() : nullptr;
}

QList<PhotoItemView *> PhotoTemplateView::chosenPhotoItems() const
{
    // The result follows the order in which the photos were chosen, not their order in the slot.
    // Views that were deleted or have left the slot are passed over.
    QList<PhotoItemView *> chosen;
    for (const QPointer<PhotoItemView> &view : aryChoosePhotoItems_)
        if (view && aryPhotoItems_.contains(view.data()))
            chosen.append(view);
    return chosen;
}

// --- drag source of chosen photos -----------------------------------------------------------

namespace {

// The horizontal span of views inside their slot; empty when there are none.
std::pair<float, float> spanOf(const QList<PhotoItemView *> &views)
{
    float left = 0, right = 0;
    // Without this flag the starting 0 would count as a left edge, and a span of 60 to 280 would
    // become 0 to 280.
    bool set = false;
    for (const PhotoItemView *view : views) {
        const float l = float(view->x()), r = float(view->x() + view->width());
        left = set ? std::min(left, l) : l;
        right = set ? std::max(right, r) : r;
        set = true;
    }
    return {left, right};
}

// `image` drawn at opacity 0.7 into a new picture of its size.
QImage faded(const QImage &image)
{
    // A new QImage has undefined pixels, so it is cleared before anything is drawn with partial
    // opacity.
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setOpacity(0.7);
    painter.drawImage(0, 0, image);
    return out;
}

} // namespace

QVariantMap PhotoTemplateView::getDargDicInfo() const
{
    // The indices come in the order of choice; dragAcceptPhotoItem sorts them on arrival. The slot
    // number is -1 when there is no track to ask.
    QVariantList indices;
    for (PhotoItemView *view : chosenPhotoItems())
        indices.append(qint64(aryPhotoItems_.indexOf(view)));
    QVariantMap map;
    map.insert(QStringLiteral("PhotosGragInfo"), indices);
    map.insert(QStringLiteral("TemplateLocalNum"), qint64(delegate_ ? delegate_->getTempleLocalNum(this) : -1));
    return map;
}

QImage PhotoTemplateView::getDragImage() const
{
    const QList<PhotoItemView *> chosen = chosenPhotoItems();
    // The picture spans from the leftmost to the rightmost chosen photo. Photos at 60 and 200,
    // each 80 wide, give a width of 220, with the second drawn at 140; unchosen photos between
    // them stay as transparent gaps.
    const auto [left, right] = spanOf(chosen);
    const int w = int(right - left), h = height();
    if (chosen.isEmpty() || w < 1 || h < 1)
        return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (PhotoItemView *view : chosen)
        view->drawImageInRect(painter, QRectF(view->geometry()).translated(-left, 0));
    // Painting must have ended before the picture is read by faded().
    painter.end();
    return faded(image);
}

float PhotoTemplateView::getDragPointX(const PhotoItemView *view) const
{
    // The distance from the dragged view to the left edge of the drag picture, zero or negative
    // for a chosen view: with the span starting at 60 and the view at 200 it is -140.
    return spanOf(chosenPhotoItems()).first - float(view->x());
}

void PhotoTemplateView::startPhotoDrag(PhotoItemView *view)
{
    // No picture means that no photo is chosen or the span has no width, and then no drag starts.
    const QImage image = getDragImage();
    if (image.isNull())
        return;
    QVariantMap payload = getDargDicInfo();
    QList<int> indices;
    for (const QVariant &v : payload.value(QStringLiteral("PhotosGragInfo")).toList())
        indices.append(int(v.toLongLong()));
    auto *mime = new QMimeData;
    mime->setData(PhotoTrackDrag::kPhotoItemType, PhotoTrackDrag::encodePhotoPayload(
                                                       {indices, int(payload.value(QStringLiteral("TemplateLocalNum")).toLongLong())}));
    // The drop may move the item out of this slot or delete the slot: hold both weakly.
    QPointer<PhotoItemView> item = view;
    auto *drag = new QDrag(view);
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap::fromImage(image));
    // The hot spot keeps the picture under the pointer where it was grabbed. With an offset of
    // -140 and the pointer 25 into the view, it lies at 165 in the picture.
    drag->setHotSpot(QPoint(int(-getDragPointX(view)), 0) + view->mapFromGlobal(QCursor::pos()));
    // This call returns after the drop has been handled, so no member of the slot may be used
    // after it.
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    (void)item;
}

QMenu *PhotoTemplateView::makeContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("Photo Photo Item Menu"), parent);
    // The label is fixed when the menu is built; both wordings send the same request, and the
    // owner switches the state.
    const bool editing = delegate_ && delegate_->isEditing();
    // The menu's parent is chosen by the caller, so the menu may outlive the slot; the actions
    // check this weak pointer first.
    QPointer<PhotoTemplateView> self = this;
    menu->addAction(editing ? QStringLiteral("Finish Edit") : QStringLiteral("Edit"), [self] {
        if (self && self->delegate_)
            self->delegate_->editISelectItem();
    });
    menu->addAction(QStringLiteral("Delete Selection Item"), [self] {
        if (self && self->delegate_)
            self->delegate_->deleteSelectItem();
    });
    return menu;
}

void PhotoTemplateView::popUpMenu(const QPoint &globalPos)
{
    QMenu *menu = makeContextMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

// --- mouse ----------------------------------------------------------------------------------

void PhotoTemplateView::chooseByModifiers(Qt::KeyboardModifiers modifiers)
{
    // Control wins when both keys are held. On macOS Qt reports the Command key as
    // ControlModifier.
    if (modifiers & Qt::ControlModifier)
        commandChooseTheItem();
    else if (modifiers & Qt::ShiftModifier)
        shiftChooseTheItem();
    else
        chooseTheItem();
}

void PhotoTemplateView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // An ignored press is passed on to the parent widget.
        event->ignore();
        return;
    }
    setFocus();
    chooseByModifiers(event->modifiers());
    pressed_ = true;
    // Kept in global coordinates because presses and moves are also forwarded from the transition
    // box, whose local positions have a different origin.
    pressPoint_ = event->globalPosition().toPoint();
}

void PhotoTemplateView::pressFromTransitionBox(QMouseEvent *event)
{
    // The box is not a child of the slot, so its mouse events do not arrive by themselves; they
    // are handed over to make a click or drag on the box act on the slot.
    mousePressEvent(event);
}

void PhotoTemplateView::moveFromTransitionBox(QMouseEvent *event)
{
    mouseMoveEvent(event);
}

void PhotoTemplateView::releaseFromTransitionBox(QMouseEvent *event)
{
    mouseReleaseEvent(event);
}

void PhotoTemplateView::templateDragFromTransitionBox(QEvent *event)
{
    // The event type decides which event class the cast may use; other types are dropped.
    switch (event->type()) {
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent *>(event));
        break;
    case QEvent::DragMove:
        dragMoveEvent(static_cast<QDragMoveEvent *>(event));
        break;
    case QEvent::DragLeave:
        dragLeaveEvent(static_cast<QDragLeaveEvent *>(event));
        break;
    case QEvent::Drop:
        dropEvent(static_cast<QDropEvent *>(event));
        break;
    default:
        break;
    }
}

void PhotoTemplateView::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed_)
        return;
    // A small tremor while clicking must not start a drag. With a start distance of 10, a move of
    // 6 across and 5 down counts as 11 and starts it.
    if ((event->globalPosition().toPoint() - pressPoint_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag starts, since the drag may swallow the mouse release; otherwise the
    // next move would start a second drag.
    pressed_ = false;
    if (delegate_)
        delegate_->startSlotDrag(this);
}

void PhotoTemplateView::mouseReleaseEvent(QMouseEvent *)
{
    pressed_ = false;
}

void PhotoTemplateView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu's actions work on the current choice, so the slot is chosen before the menu opens.
    chooseByModifiers(event->modifiers());
    popUpMenu(event->globalPos());
}

// --- drops ----------------------------------------------------------------------------------

void PhotoTemplateView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (PhotoTrackDrag::hasTemplate(data)) {
        const auto info = PhotoTrackDrag::decodeTemplate(data);
        if (!info) {
            event->ignore();
            return;
        }
        // A slideshow template over a single-photo slot asks for neighbouring slots to be merged.
        // The slot's own record cannot answer that, so this case comes before canAcceptInfoDic and
        // marks the merge range on the track.
        if (templateType(*info) == QuartzType_Slideshow && isSinglePhotoTemplate_m) {
            if (delegate_) {
                delegate_->dragIntoTemplateNum(delegate_->getNumFromAryForItem(this));
                delegate_->noteDragEntered();
            }
            event->acceptProposedAction();
            return;
        }
        if (delegate_) {
            // Any other template concerns this slot alone, so a merge range marked earlier in the
            // drag is taken back.
            delegate_->clearAllDragChoose();
            delegate_->noteDragEntered();
        }
        if (canAcceptInfoDic(*info)) {
            setIsAccept_(true);
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
        return;
    }
    // A single-photo slot takes only templates; the rest goes to the track beneath.
    const bool slots = data->hasFormat(PhotoTrackDrag::kTemplatePhotoItemType);
    // Slots dragged over a slot that is itself chosen are refused, as that slot may be part of the
    // drag and cannot be merged into itself.
    if (isSinglePhotoTemplate_m || (slots && isChoose_m) ||
        !(slots || data->hasFormat(PhotoTrackDrag::kPhotoItemType) || data->hasUrls())) {
        event->ignore();
        return;
    }
    if (delegate_)
        delegate_->noteDragEntered();
    event->acceptProposedAction();
}

void PhotoTemplateView::dragMoveEvent(QDragMoveEvent *event)
{
    if (PhotoTrackDrag::hasTemplate(event->mimeData())) {
        // A template applies to the whole slot, so no insert place is worked out for it.
        event->acceptProposedAction();
        return;
    }
    setInsertLineNum(dragInsertPointXDrawLine(float(event->position().x())));
    event->acceptProposedAction();
}

void PhotoTemplateView::dragLeaveEvent(QDragLeaveEvent *)
{
    if (delegate_)
        delegate_->draggingExited();
    // The leave event does not say what was dragged, so both the insert marker and the accept
    // outline are reset.
    setInsertLineNum(-1);
    setIsAccept_(false);
}

bool PhotoTemplateView::dropTemplate(const TemplateDicInfo &info)
{
    // The merge below can remove this slot, so it is watched and no member is used once it is
    // gone.
    QPointer<PhotoTemplateView> self = this;
    bool taken = false;
    if (isSinglePhotoTemplate_m && templateType(info) == QuartzType_Slideshow) {
        if (delegate_)
            delegate_->finishTemplateDraged(info); // may remove this slot: it is deleted later
        taken = true;
    } else if (canAcceptInfoDic(info)) {
        // Transition templates go to the transition part of the slot; every other template
        // accepted here goes to the photo or slideshow part.
        if (templateType(info) == QuartzType_Transition)
            setTransTemplateDicInfo(info);
        else
            setSlideTemplateDicInfo(info);
        taken = true;
    }
    if (!self)
        return taken;
    setIsAccept_(false);
    if (delegate_) {
        // A refused template changes nothing, so no change is reported, though the track is still
        // laid out.
        if (taken)
            delegate_->changeTheProject();
        delegate_->refreshTemplateItemPoint();
    }
    return taken;
}

void PhotoTemplateView::dropSlots(const QList<int> &slotIndices)
{
    if (!delegate_)
        return;
    // The indices must be ascending and distinct for clearTemplateViewFromNumberAry, and this
    // order also keeps the photos in track order. With this slot at 3, a payload of 5, 2, 3, 2
    // takes the photos of slot 2 and then those of slot 5.
    QList<int> sorted = slotIndices;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<PhotoItemView *> views;
    QList<int> removed;
    QList<PhotoTemplateView *> emptied;
    for (int index : sorted) {
        PhotoTemplateView *slot = delegate_->getTemplateItemAtIndex(index);
        if (!slot || slot == this)
            continue; // names no slot, or the target itself
        // detachItem shortens the slot's list, so the loop walks a copy.
        for (PhotoItemView *view : QList<PhotoItemView *>(slot->aryPhotoItems_)) {
            slot->detachItem(view);
            views.append(view);
        }
        removed.append(index);
        emptied.append(slot);
    }
    // The slots are removed in one go after the loop, so the indices read inside it still matched
    // the track.
    delegate_->clearTemplateViewFromNumberAry(removed);
    // The emptied slots may still be the source of the running drag: delete them later.
    for (PhotoTemplateView *slot : emptied)
        slot->deleteLater();
    // The photos go in last, at the place the drag marked; this also applies the one-photo rule
    // and syncs the records.
    insertPhotoItems(views, insertLineNum_);
}

void PhotoTemplateView::dropEvent(QDropEvent *event)
{
    setFocus();
    const QMimeData *data = event->mimeData();
    if (PhotoTrackDrag::hasTemplate(data)) {
        const auto info = PhotoTrackDrag::decodeTemplate(data);
        const bool taken = info && dropTemplate(*info);
        taken ? event->acceptProposedAction() : event->ignore();
        return;
    }
    QPointer<PhotoTemplateView> self = this;
    // The kinds of payload are tried in turn: photos of a slot, whole slots, then files.
    if (insertLineNum_ >= 0) {
        if (const auto photos = PhotoTrackDrag::decodePhotoPayload(data); photos && data->hasFormat(PhotoTrackDrag::kPhotoItemType)) {
            dragAcceptPhotoItem(photos->photoIndices, photos->slotIndex);
        } else if (const auto slots = PhotoTrackDrag::decodeSlotPayload(data); slots) {
            dropSlots(*slots);
        } else if (const QStringList paths = PhotoTrackDrag::filePaths(data); !paths.isEmpty()) {
            // The place is saved before the marker is cleared. The import loads its files on a
            // worker thread, so the layout below is skipped here: the new photos may not have
            // arrived yet.
            const int at = insertLineNum_;
            setInsertLineNum(-1);
            if (delegate_)
                delegate_->loadPhotosIntoSlot(this, paths, at);
            event->acceptProposedAction();
            return;
        }
    }
    // Moving photos or slots calls into the track, so the slot is checked before its members are
    // used again.
    if (!self)
        return;
    setInsertLineNum(-1);
    // The slot settles its own width first, because the track places the slots by their widths.
    refreshPhotoItemPoint();
    if (delegate_)
        delegate_->refreshTemplateItemPoint();
    event->acceptProposedAction();
}

// --- drawing --------------------------------------------------------------------------------

QString PhotoTemplateView::labelText() const
{
    // The number counts the views, not the records: a slideshow of one picture shows 1, although
    // its record list holds that picture twice.
    return QStringLiteral("%1 / %2 Photos").arg(slideLineItem_ ? slideLineItem_->slideshowName() : QString()).arg(aryPhotoItems_.size());
}

void PhotoTemplateView::drawSlot(QPainter &painter, const QRectF &r, bool dragImage) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = r.adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(outline, 8, 8);
    // The background, line and label belong to slideshows. A single-photo slot draws nothing of
    // its own here and leaves its look to the photo view.
    if (!isSinglePhotoTemplate_m) {
        const QColor start = dragImage ? QColor(250, 210, 20) : QColor(48, 91, 59);
        const QColor end = dragImage ? QColor(245, 145, 15) : QColor(42, 79, 51);
        kv::ui::fillGradient(painter, path, start, end, 90);
        // The line runs 77.5 above the slot's bottom edge; the half pixel puts a line one pixel
        // wide onto a single pixel row.
        const qreal lineY = r.y() + kH - 77.5;
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPointF(r.x(), lineY), QPointF(r.x() + width(), lineY));
        painter.setFont(labelFont());
        const QString label = labelText();
        const QSizeF size = painter.fontMetrics().size(0, label);
        // The label's lower edge sits 78 above the bottom, just over the line. A text 14 high
        // starts 92 above the bottom.
        const QRectF box(r.x() + 6, r.y() + kH - 78 - size.height(), size.width(), size.height());
        painter.setPen(QColor(0, 0, 0));
        // The black text half a pixel lower is a shadow and has to be drawn before the light text
        // that covers it.
        painter.drawText(box.translated(0, 0.5), label);
        painter.setPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
        painter.drawText(box, label);
    }
    painter.restore();
}

void PhotoTemplateView::drawImageInRect(QPainter &painter, const QRectF &rect) const
{
    // Rectangles of up to 3 pixels in width or height are skipped, since the outline inset on both
    // sides would leave almost nothing.
    if (rect.width() - 2 <= 1 || rect.height() - 2 <= 1)
        return;
    drawSlot(painter, rect, true);
    // The views' positions are relative to the slot, so they are moved by the target's corner:
    // with a target at 300, a view at 10 is drawn at 310.
    for (PhotoItemView *view : aryPhotoItems_)
        view->drawImageInRect(painter, QRectF(view->geometry()).translated(rect.topLeft()));
}

void PhotoTemplateView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawSlot(painter, rect(), false);
    // drawSlot restores the painter's state on its way out, so smoothing has to be switched on
    // again.
    painter.setRenderHint(QPainter::Antialiasing);
    if (insertLineNum_ >= 0 && !aryPhotoItems_.isEmpty()) {
        // Photos may have gone since the marker was set, so it is held to the present count. It
        // stands at 3 before the first photo, 2 past the last one, or halfway in a gap: with one
        // view ending at 90 and the next starting at 96, the centre is 93.
        const int n = std::min(insertLineNum_, int(aryPhotoItems_.size()));
        qreal mx = 3;
        if (n == int(aryPhotoItems_.size())) {
            const PhotoItemView *last = aryPhotoItems_.last();
            mx = last->x() + last->width() + 2;
        } else if (n > 0) {
            const PhotoItemView *a = aryPhotoItems_.at(n - 1), *b = aryPhotoItems_.at(n);
            mx = (a->x() + a->width() + b->x()) / 2.0;
        }
        painter.fillRect(QRectF(mx - 1, 0, 2, height()), QColor(255, 0, 0));
    }
    const QRectF outline(1, 1, width() - 2, height() - 2);
    if (isChoose_m) {
        painter.setPen(QPen(QColor(251, 207, 15), 3));
        // In a single-photo slot the outline frames a band 72 high, 3 above the bottom; a
        // slideshow is framed as a whole.
        painter.drawRoundedRect(isSinglePhotoTemplate_m ? QRectF(1, kH - 3 - 72, width() - 2, 72) : outline, 8, 8);
    }
    if (isAccept_m && !isSinglePhotoTemplate_m) {
        painter.setPen(QPen(QColor::fromRgbF(0.8f, 0, 0), 4));
        painter.drawRoundedRect(outline, 8, 8);
    }
}

void PhotoTemplateView::restore(const std::shared_ptr<SlideLineItem> &slide, const QList<PhotoItemView *> &views,
                                bool single, bool onlyOne)
{
    // Rebuilds a stored slot. The views are appended to whatever the slot holds, so it has to be a
    // new, empty one.
    slideLineItem_ = slide;
    isSinglePhotoTemplate_m = true;
    for (PhotoItemView *view : views) {
        view->setParent(this);
        view->setDelegate(this);
        aryPhotoItems_.append(view);
        view->show();
    }
    setIsSinglePhotoTemplate_(single);
    // The flag starts as false so that a stored true counts as a change below and runs the
    // one-photo rule. The sync in between covers a stored false, for which the setter returns at
    // once.
    slideOnlyOnePhoto_m = false;
    syncRecords();
    setSlideOnlyOnePhoto_(onlyOne);
    // Checked after the rule has run, since a slideshow holding one clip has become a single-photo
    // slot by now.
    if (isSinglePhotoTemplate_m && !aryPhotoItems_.isEmpty())
        photoLineItem_ = aryPhotoItems_.first()->photoLineItem();
    refreshPhotoItemPoint();
}

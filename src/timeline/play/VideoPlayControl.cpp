/*
 * Turns a slot and a time into a picture by driving two render controllers, one for single photos
 * and one for slideshows. setDataSource captures the outgoing picture of the previous slot, then
 * sets up one controller and clears the other; getImageForTime draws from it. For a slideshow, two
 * integer marks record where the controller was last set up and last loaded, and decide when
 * either is redone. Set-up state is guarded by the photo lock and the picture read ahead by
 * prefetch_.mutex. setDataSource takes the second while holding the first, so code holding
 * prefetch_.mutex must not ask for the photo lock.
 */
#include "timeline/play/VideoPlayControl.h"

#include "timeline/model/ProjectGlobals.h"
#include "timeline/play/PlayControlLocks.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The lock must be recursive: setDataSource and getImageForTime hold it while calling
// flushRenderAtTime or flushImageAtTime, which take it again.
std::recursive_mutex &photoLock()
{
    static std::recursive_mutex &lock = playDataLock(kPlayDataInitForPhoto);
    return lock;
}

} // namespace

VideoPlayControl::VideoPlayControl()
{
    // Read once, so both controllers get the same library even if the global is replaced between
    // the two calls.
    const std::shared_ptr<RenderController> library = g_renderController.get();
    unionRenderController_.setORenderController(library);
    slideshowRenderController_.setORenderController(library);
}

int VideoPlayControl::currentRenderType()
{
    return g_isConverting.load() ? 1 : 0;
}

std::shared_ptr<SlideLineItem> VideoPlayControl::slideLineItem() const
{
    std::lock_guard<std::recursive_mutex> lock(photoLock());
    return slideLineItem_;
}

int VideoPlayControl::flushRenderTime() const
{
    std::lock_guard<std::recursive_mutex> lock(photoLock());
    return flushRenderTime_;
}

int VideoPlayControl::flushImageTime() const
{
    std::lock_guard<std::recursive_mutex> lock(photoLock());
    return flushImageTime_;
}

void VideoPlayControl::setDataSource(const std::shared_ptr<PhotoTemplateSlot> &slot,
                                     const std::shared_ptr<PhotoTemplateSlot> &previous, float time)
{
    std::lock_guard<std::recursive_mutex> lock(photoLock());
    const int type = currentRenderType();
    // Type and size are read once, so the reuse test and the set-ups of a single photo and of the
    // previous slot agree even if the globals change meanwhile.
    const QSizeF size = g_exportSize.get();
    // Taken whatever slot this is: a picture read ahead serves only the set-up that follows.
    const std::shared_ptr<const PrefetchedPicture> prefetched = takePrefetched();
    // Playing on from the previous slot, its controller is still set up for it (unless the
    // timeline changed since): its last frame needs no new set-up and no picture reloaded.
    const bool previousStillSetUp = setUpCurrent_ && previous && previous->isSinglePhotoTemplate()
                                    && previous->photoPlayData() && singleSlot_
                                    && unionRenderController_.oPhotoLineItem() == previous->photoPlayData()
                                    && unionRenderController_.szDisplaySize() == size
                                    && unionRenderController_.enumRenderType() == type;
    transitionImageA_ = kv::Picture();
    if (previousStillSetUp)
        transitionImageA_ = unionRenderController_.snapshotImageAtTime(previous->photoPlayData()->renderDuration());
    else
        unionRenderController_.clear();
    // The single-photo controller may still hold the previous slot here, but its last frame is
    // already taken, so every branch below is free to clear it or set it up anew.
    slideshowRenderController_.clear();
    slideshowRenderController_.setBKeepStandardRatio(!g_AutoCrop.load());
    slideLineItem_.reset();
    singleSlot_ = false;
    // Set under the photo lock: a timelineChanged arriving during this set-up waits for it and
    // then clears the flag, so the change is not lost.
    setUpCurrent_ = true;

    // The previous slot's last frame starts this slot's transition.
    if (previous && previous->hasPlayData() && !previousStillSetUp) {
        if (previous->isSinglePhotoTemplate()) {
            const std::shared_ptr<PhotoLineItem> &item = previous->photoPlayData();
            unionRenderController_.setupWith(item, size, type);
            transitionImageA_ = unionRenderController_.snapshotImageAtTime(item->renderDuration());
        } else {
            const std::shared_ptr<SlideLineItem> &item = previous->slidePlayData();
            const double end = item->renderDuration();
            slideshowRenderController_.setupWith(item, size, type, end);
            transitionImageA_ = slideshowRenderController_.snapshotImageAtTime(end);
        }
    }
    // With singleSlot_ false and slideLineItem_ null, getImageForTime answers a null picture from
    // here on.
    if (!slot || !slot->hasPlayData()) {
        unionRenderController_.clear();
        slideshowRenderController_.clear();
        return;
    }
    if (slot->isSinglePhotoTemplate()) {
        singleSlot_ = true;
        slideshowRenderController_.clear();
        unionRenderController_.setupWith(slot->photoPlayData(), size, type, prefetched.get());
        unionRenderController_.setupTransitionBackground(kv::Picture(), transitionImageA_);
    } else {
        unionRenderController_.clear();
        // Must be assigned before the flush, which returns at once without an item;
        // transitionImageA_ must be ready too, since the flush hands it to the controller.
        slideLineItem_ = slot->slidePlayData();
        flushRenderAtTime(time);
    }
}

void VideoPlayControl::timelineChanged()
{
    {
        std::lock_guard<std::recursive_mutex> lock(photoLock());
        setUpCurrent_ = false;
    }
    dropPrefetch();
}

// Works in three steps: claim the slot under the prefetch lock, decode with no lock held, then
// publish under the lock if no drop came in between. For example, a read begun at generation 4 is
// discarded when a seek has raised it to 5.
void VideoPlayControl::prefetchSlot(const std::shared_ptr<PhotoTemplateSlot> &slot)
{
    if (!slot || !slot->isSinglePhotoTemplate() || !slot->photoPlayData())
        return;
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> lock(prefetch_.mutex);
        if (prefetch_.slot.lock() == slot)
            return;
        // Recorded before the read is known to be possible, so a slot that yields no file read is
        // not tried again on every call.
        prefetch_.slot = slot;
        prefetch_.picture.reset(); // one picture at a time, also while this one decodes
        generation = prefetch_.generation;
    }
    auto ahead = std::make_shared<PrefetchedPicture>();
    ahead->item = slot->photoPlayData();
    ahead->type = currentRenderType();
    ahead->displaySize = g_exportSize.get();
    ahead->read = MotionRenderer::pictureReadFor(*ahead->item, ahead->type, ahead->displaySize);
    if (ahead->read.isNull())
        return;
    ahead->picture = ahead->read.load();
    MotionRenderer::prepare(*ahead);
    std::lock_guard<std::mutex> lock(prefetch_.mutex);
    if (prefetch_.generation == generation)
        prefetch_.picture = std::move(ahead);
}

void VideoPlayControl::dropPrefetch()
{
    std::lock_guard<std::mutex> lock(prefetch_.mutex);
    prefetch_.picture.reset();
    prefetch_.slot.reset();
    ++prefetch_.generation;
}

std::shared_ptr<const PrefetchedPicture> VideoPlayControl::takePrefetched()
{
    std::lock_guard<std::mutex> lock(prefetch_.mutex);
    // The slot stays recorded, so a slot whose picture has been taken is not read a second time.
    return std::exchange(prefetch_.picture, nullptr);
}

std::shared_ptr<PhotoLineItem> VideoPlayControl::prefetchedItem() const
{
    std::lock_guard<std::mutex> lock(prefetch_.mutex);
    return prefetch_.picture ? prefetch_.picture->item : nullptr;
}

// Keeps the fraction: with a transition of 1 s and 2 s per photo, time 6 gives 2.5. Times inside
// the transition give 0.
double VideoPlayControl::slideshowStepAtTime(float time) const
{
    const float transition = float(slideshowRenderController_.dTransitionDuration());
    const float perPhoto = float(slideshowRenderController_.slideshowMetaDuration());
    // Written as a negation so that NaN is caught along with zero and negative durations.
    if (!(perPhoto > 0))
        return 0;
    return std::max(0.0f, (time - transition) / perPhoto);
}

double VideoPlayControl::slideshowPositionAtTime(float time)
{
    const float transition = float(slideshowRenderController_.dTransitionDuration());
    const float ratio = float(slideshowRenderController_.slideshowMetaRatio());
    const float real = float(slideshowRenderController_.realRenderTimeAtTime(time - transition));
    return std::max(0.0f, ratio > 0 ? real / ratio : real);
}

void VideoPlayControl::flushRenderAtTime(float time)
{
    std::lock_guard<std::recursive_mutex> lock(photoLock());
    if (!slideLineItem_)
        return;
    slideshowRenderController_.setupWith(slideLineItem_, g_exportSize.get(), currentRenderType(), time);
    // A slideshow set up again keeps its transition's pictures.
    slideshowRenderController_.setupTransitionBackground(kv::Picture(), transitionImageA_);
    // The marks come after the set-up because both helpers take their timing from the controller.
    // Values are never negative, so the cast rounds down.
    flushRenderTime_ = int(slideshowStepAtTime(time));
    flushImageTime_ = int(slideshowPositionAtTime(time));
}

void VideoPlayControl::flushImageAtTime(float time)
{
    std::lock_guard<std::recursive_mutex> lock(photoLock());
    if (!slideLineItem_)
        return;
    // Only the image mark moves; flushRenderTime_ keeps telling where the last full set-up was.
    slideshowRenderController_.updateImagesContentAtTime(time);
    flushImageTime_ = int(slideshowPositionAtTime(time));
}

kv::Picture VideoPlayControl::getImageForTime(float time)
{
    std::lock_guard<std::recursive_mutex> lock(photoLock());
    if (singleSlot_)
        return unionRenderController_.snapshotImageAtTime(time);
    if (!slideLineItem_)
        return kv::Picture();

    const double step = slideshowStepAtTime(time);
    // Distance counts in both directions from the truncated mark: with mark 2, step 9.9 keeps the
    // set-up and step 10 redoes it.
    if (std::fabs(step - flushRenderTime_) >= 8) {
        flushRenderAtTime(time);
        qInfo("flush");
    }
    const double position = slideshowPositionAtTime(time);
    // Reloads when the position leaves the whole second of the mark: with mark 3, 3.9 keeps the
    // pictures, while 4.0 and 2.9 reload them. After the flush above, the mark already matches and
    // this does nothing.
    if (position - flushImageTime_ >= 1 || flushImageTime_ > position)
        flushImageAtTime(time);
    return slideshowRenderController_.snapshotImageAtTime(time);
}

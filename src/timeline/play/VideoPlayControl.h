// The picture of the photo track at a time inside a slot. Given the slot under the time and
// the slot before it, it sets up the slot's render controller (single photo or slideshow) with
// the previous slot's last frame as the start of the transition, and asks it for pictures.
// Every set-up and picture runs under the lock "playDataInitForPhoto", so the main thread and
// the frame thread may both ask.
//
// Reading ahead: the player may have the picture of the slot that comes next read before the
// slot is reached (prefetchSlot, outside that lock). One such picture is kept, under its own
// lock; the next set-up takes it and uses it only if it is exactly the read it would make
// (MotionRenderer::setupWith), so an item changed since is read afresh.
#pragma once

#include "platform/picture/Picture.h"
#include "timeline/model/SlideLineItem.h"
#include "timeline/play/PhotoTrackSource.h"
#include "timeline/render/SlideshowRenderController.h"
#include "timeline/render/UnionRenderController.h"

#include <memory>
#include <mutex>

class VideoPlayControl
{
public:
    // Both render controllers take the template library published in g_renderController.
    VideoPlayControl();

    // Sets up the slot's controller at `time` seconds into the slot; `previous` (or null for
    // the first slot) gives the transition's outgoing picture, black without it.
    void setDataSource(const std::shared_ptr<PhotoTemplateSlot> &slot, const std::shared_ptr<PhotoTemplateSlot> &previous,
                       float time);
    // The current slot's picture at `time` seconds into it; null when there is none.
    kv::Picture getImageForTime(float time);
    // Sets the slideshow slot up again at `time` (after a jump of eight photos or more).
    void flushRenderAtTime(float time);
    // Loads and drops the slideshow's pictures for `time`.
    void flushImageAtTime(float time);
    // The records may have changed: the next set-up reads every slot afresh, and the picture
    // read ahead is dropped.
    void timelineChanged();
    // Reads the picture of `slot` for its coming set-up and keeps it, replacing any other: a
    // single photo whose picture is a file read, once per slot (until dropPrefetch). Decodes
    // on the caller's thread holding no player lock, so the frame thread calls it between
    // frames.
    void prefetchSlot(const std::shared_ptr<PhotoTemplateSlot> &slot);
    // Forgets the picture read ahead and the slot it was read for (seeks, timeline changes).
    void dropPrefetch();
    // The item whose picture is read ahead; null when none is kept.
    std::shared_ptr<PhotoLineItem> prefetchedItem() const;

    UnionRenderController &unionRenderController() { return unionRenderController_; }
    SlideshowRenderController &slideshowRenderController() { return slideshowRenderController_; }
    std::shared_ptr<SlideLineItem> slideLineItem() const;
    int flushRenderTime() const;
    int flushImageTime() const;

private:
    // The render type of the process state: full-size pictures while exporting.
    static int currentRenderType();
    // Hands the picture read ahead over (null when none), keeping none.
    std::shared_ptr<const PrefetchedPicture> takePrefetched();

    // The picture read ahead and what decides whether to read one.
    struct Prefetch {
        mutable std::mutex mutex;
        std::shared_ptr<const PrefetchedPicture> picture;
        // The slot last read ahead for: each slot is read once.
        std::weak_ptr<PhotoTemplateSlot> slot;
        // Counts the drops: a read that finishes after one is not kept.
        quint64 generation = 0;
    };
    // The slideshow's position (composition seconds) at slot time `time`.
    double slideshowPositionAtTime(float time);
    // The photo step (whole per-photo durations past the transition) at slot time `time`.
    double slideshowStepAtTime(float time) const;

    UnionRenderController unionRenderController_;
    SlideshowRenderController slideshowRenderController_;
    bool singleSlot_ = false;
    // The controllers hold what the records said at their set-up (cleared by timelineChanged).
    bool setUpCurrent_ = false;
    std::shared_ptr<SlideLineItem> slideLineItem_;
    // The transition's outgoing picture, kept so a slideshow set up again keeps it.
    kv::Picture transitionImageA_;
    int flushRenderTime_ = 0;
    int flushImageTime_ = 0;
    Prefetch prefetch_;
};

// The picture of a multi-photo slideshow slot at a time inside the slot: first the slot's
// transition, then the slideshow template fed with the slot's photos and background.
//
// Only the photos the template's index composition names for the current time hold pictures;
// the others are dropped. While a clip inside the slideshow plays, the composition time stands
// still and the clip's current frame stands in for its photo. The user's duration per photo
// stretches the composition time against the template's standard duration.
//
// The slot record, its photo list and its timing are taken at set-up (shared records and value
// snapshots), so an edit or delete on the main thread while the frame thread renders is safe;
// the owner sets the slot up again after edits. No lock of its own: the owner serialises every
// operation.
#pragma once

#include "platform/picture/Picture.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/SlideLineItem.h"
#include "timeline/model/SlideshowItem.h"
#include "timeline/render/QuorvinRenderer.h"
#include "timeline/render/SlideshowRenderer.h"
#include "timeline/render/TransitionRenderer.h"

#include <QList>
#include <QSizeF>

#include <limits>
#include <memory>
#include <vector>

class RenderController;

class SlideshowRenderController
{
public:
    SlideshowRenderController() = default;
    ~SlideshowRenderController();

    // Forgets the slot, the three renderers and the pictures.
    void clear();
    // Prepares renderers and pictures for the slot at the output size, render type (0 preview
    // pictures, 1 full-size pictures) and slot time.
    void setupWith(const std::shared_ptr<SlideLineItem> &item, const QSizeF &size, int type, double time);
    // Gives the transition its background and the outgoing picture (none: black). The incoming
    // picture, the slideshow's first frame, is made when the transition is first drawn, from
    // the photos shown at the slideshow's start, whatever time the slot was set up at.
    void setupTransitionBackground(const kv::Picture &background, const kv::Picture &imageA);
    void updateSlideshowSharpenFlag(bool flag);
    void updateTransitionSharpenFlag(bool flag);
    // Loads the pictures of the photos shown at slot time `time` and drops the others.
    void updateImagesContentAtTime(double time);
    // The slideshow time `time` without the time of the clips that have played.
    double realRenderTimeAtTime(double time);
    // The slot's picture at slot time `time`; null without photos or renderer.
    kv::Picture snapshotImageAtTime(double time);

    // --- timing of the slot set up (slideshow time: seconds after the transition) ---------
    double slideshowTimeFrom(double time) const;
    // The photo whose span holds `time`; 0 before the first, the last after the end; -1
    // without photos.
    int indexForTime(double time) const;
    // As indexForTime, but the photo count past the last span.
    int videoIndexForTime(double time) const;
    double renderDurationOfIndex(int index) const;
    // Works out the clip window of the photo at slideshow time `time`.
    void updateVideoInfoAtTime(double time);

    // --- accessors ------------------------------------------------------------------------
    QSizeF szDisplaySize() const { return szDisplaySize_; }
    int enumRenderType() const { return enumRenderType_; }
    const std::shared_ptr<RenderController> &oRenderController() const { return oRenderController_; }
    void setORenderController(const std::shared_ptr<RenderController> &controller) { oRenderController_ = controller; }
    const std::shared_ptr<SlideLineItem> &oSlideLineItem() const { return oSlideLineItem_; }
    const std::shared_ptr<TransitionRenderer> &oTransitionRenderer() const { return oTransitionRenderer_; }
    const std::shared_ptr<SlideshowRenderer> &oSlideshowRenderer() const { return oSlideshowRenderer_; }
    const std::shared_ptr<QuorvinRenderer> &oIndexsRenderer() const { return oIndexsRenderer_; }
    // The photos' pictures (null: not loaded), in slot order.
    const QList<kv::Picture> &mtAryImageDics() const { return mtAryImageDics_; }
    double dTransitionDuration() const { return dTransitionDuration_; }
    // The per-photo duration and the composition ratio taken at set-up.
    double slideshowMetaDuration() const { return slideshow_.dDuration; }
    double slideshowMetaRatio() const { return compositionRatio(); }
    int photoCount() const { return int(photos_.size()); }
    bool bKeepStandardRatio() const { return bKeepStandardRatio_; }
    void setBKeepStandardRatio(bool keep) { bKeepStandardRatio_ = keep; }
    bool bIsDisplayingVideo() const { return bIsDisplayingVideo_; }
    double dVideoStartTime() const { return dVideoStartTime_; }
    double dVideoEndTime() const { return dVideoEndTime_; }

private:
    std::shared_ptr<PhotoLineItem> itemForTime(double time) const;
    // The clip offset of photo i inside its span.
    double videoOffsetOfIndex(int index) const;
    double spanStartOfIndex(int index) const;
    double compositionRatio() const;
    kv::Picture slideshowPictureOf(const std::shared_ptr<PhotoLineItem> &item, double time) const;
    void makeTransitionImageB();

    QSizeF szDisplaySize_;
    int enumRenderType_ = 0;
    std::shared_ptr<RenderController> oRenderController_;
    std::shared_ptr<SlideLineItem> oSlideLineItem_;
    std::shared_ptr<TransitionRenderer> oTransitionRenderer_;
    std::shared_ptr<SlideshowRenderer> oSlideshowRenderer_;
    std::shared_ptr<QuorvinRenderer> oIndexsRenderer_;
    QList<kv::Picture> mtAryImageDics_;
    double dTransitionDuration_ = 0;
    bool bKeepStandardRatio_ = false;
    bool bIsDisplayingVideo_ = false;
    double dVideoStartTime_ = 0;
    double dVideoEndTime_ = 0;

    // Taken at set-up: the photos, their clip lengths and the slideshow timing.
    QList<std::shared_ptr<PhotoLineItem>> photos_;
    std::vector<double> clipLengths_;
    SlideshowValues slideshow_;
    double metaRatio_ = 1;
    // The outgoing picture and whether the incoming one still has to be made.
    kv::Picture transitionImageA_;
    bool transitionImageBPending_ = false;
};

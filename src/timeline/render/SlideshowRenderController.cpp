/*
 * Turns a slot time into a picture in two phases: times below dTransitionDuration_ go to the
 * transition renderer, later ones to the slideshow renderer. setupWith copies the photo list, clip
 * lengths and ratios, and the timing methods work from those copies alone. Slideshow time first
 * loses the clip seconds already played, then is divided by the composition ratio. Past the
 * transition, drawing reloads only a playing clip's picture, so as time moves the owner must call
 * updateImagesContentAtTime before snapshotImageAtTime. setupTransitionBackground has to follow
 * setupWith, which drops whatever the transition was given before.
 */
#include "timeline/render/SlideshowRenderController.h"

#include "timeline/model/SlideshowBGItem.h"
#include "timeline/render/RenderController.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Null is not a clip, so empty photo entries may be passed in.
bool isClipItem(const std::shared_ptr<PhotoLineItem> &item)
{
    return item && item->className() == QStringLiteral("PhotoLineItemVideo");
}

RenderInfoDic withSize(RenderInfoDic info, const QSizeF &size)
{
    info.insert(TemplateKeys::RenderingWidth, size.width());
    info.insert(TemplateKeys::RenderingHeight, size.height());
    return info;
}

} // namespace

SlideshowRenderController::~SlideshowRenderController()
{
    clear();
}

// The size, render type, render controller, ratio flag and transition length stay as they are;
// with oSlideLineItem_ empty, snapshotImageAtTime returns a null picture whatever they hold.
void SlideshowRenderController::clear()
{
    oSlideLineItem_.reset();
    oTransitionRenderer_.reset();
    oSlideshowRenderer_.reset();
    oIndexsRenderer_.reset();
    mtAryImageDics_.clear();
    photos_.clear();
    clipLengths_.clear();
    transitionImageA_ = kv::Picture();
    transitionImageBPending_ = false;
    bIsDisplayingVideo_ = false;
    dVideoStartTime_ = dVideoEndTime_ = 0;
}

void SlideshowRenderController::setupWith(const std::shared_ptr<SlideLineItem> &item, const QSizeF &size, int type,
                                          double time)
{
    clear();
    oSlideLineItem_ = item;
    szDisplaySize_ = size;
    enumRenderType_ = type;
    dTransitionDuration_ = 0;
    if (!item)
        return;

    photos_ = item->mtAryPhotoLineItems();
    clipLengths_.clear();
    // One entry per photo, so an index fits both lists. A missing photo, a negative length or NaN
    // counts as 0, since std::max keeps its first argument when the comparison fails.
    for (const auto &photo : photos_)
        clipLengths_.push_back(photo ? std::max(0.0, photo->videoLength()) : 0.0);
    slideshow_ = item->oSlideshowItem()->snapshot();
    metaRatio_ = item->slideshowMetaRatio();
    // The negated test also catches NaN. The ratio is a divisor later, so zero, negative or
    // non-finite values become 1.
    if (!(metaRatio_ > 0) || !std::isfinite(metaRatio_))
        metaRatio_ = 1;
    dTransitionDuration_ = item->transitionDuration();

    if (item->isTransitionUsed() && oRenderController_)
        oTransitionRenderer_ = oRenderController_->transitionRenderWithInformation(
            withSize(item->transitionRenderInfoDic(), size));

    const RenderInfoDic slideshowInfo = withSize(item->oSlideshowItem()->slideshowRenderInfoDic(), size);
    if (oRenderController_) {
        oSlideshowRenderer_ = oRenderController_->slideshowRendererWithInformation(slideshowInfo);
        oIndexsRenderer_ = oRenderController_->indexsRenderWithInformation(slideshowInfo);
    }
    if (oSlideshowRenderer_) {
        // The background at the frame size the slideshow renders at.
        const std::shared_ptr<SlideshowBGItem> background = item->oSlideshowBGItem();
        oSlideshowRenderer_->updateBackground(background ? background->backgroundImageOfSize(size) : kv::Picture());
    }
    // Set before the call at the end of this set-up asks the index composition which photos to
    // show.
    if (oIndexsRenderer_)
        oIndexsRenderer_->setValueForInputKey(int(photos_.size()), QStringLiteral("Count"));

    for (qsizetype i = 0; i < photos_.size(); ++i)
        mtAryImageDics_.append(kv::Picture());
    // Every set-up hands the template its entries, even none at all.
    if (oSlideshowRenderer_)
        oSlideshowRenderer_->updateImages(mtAryImageDics_);
    // Comes last because it reads the photos, clip lengths, ratios and transition length, and
    // fills the picture list made above.
    updateImagesContentAtTime(time);
}

void SlideshowRenderController::setupTransitionBackground(const kv::Picture &background, const kv::Picture &imageA)
{
    // Without a transition renderer nothing is stored and the pending flag stays false.
    if (!oTransitionRenderer_)
        return;
    oTransitionRenderer_->updateBackground(background);
    transitionImageA_ = imageA;
    transitionImageBPending_ = true;
}

void SlideshowRenderController::makeTransitionImageB()
{
    // Dropped first, so the incoming picture is made once per setupTransitionBackground call, not
    // on each transition frame.
    transitionImageBPending_ = false;
    if (!oTransitionRenderer_)
        return;
    // The slideshow's first frame needs the photos shown at its start, which a set-up deep
    // in the slot has not loaded.
    updateImagesContentAtTime(0);
    const kv::Picture imageB = oSlideshowRenderer_ ? oSlideshowRenderer_->snapshotCIImageAtTime(0) : kv::Picture();
    kv::Picture imageA = transitionImageA_;
    // Black is cropped to the incoming picture's extent so that both sides of the transition cover
    // the same area.
    if (imageA.isNull())
        imageA = kv::Picture::withColor(kv::Color::black()).cropped(imageB.isNull() ? QRectF() : imageB.extent());
    oTransitionRenderer_->updateImageA(imageA);
    oTransitionRenderer_->updateImageB(imageB);
}

void SlideshowRenderController::updateSlideshowSharpenFlag(bool flag)
{
    if (oSlideshowRenderer_)
        oSlideshowRenderer_->setBBeSharpen(flag);
}

void SlideshowRenderController::updateTransitionSharpenFlag(bool flag)
{
    if (oTransitionRenderer_)
        oTransitionRenderer_->setBBeSharpen(flag);
}

double SlideshowRenderController::slideshowTimeFrom(double time) const
{
    return std::max(0.0, time - dTransitionDuration_);
}

// A span is the photo's share of dDuration plus its whole clip: with dDuration 4 and a 10 s clip,
// a middle photo lasts 14 s. A lone photo counts as the first and takes dFirstRatio.
double SlideshowRenderController::renderDurationOfIndex(int index) const
{
    const int n = int(photos_.size());
    if (index < 0 || index >= n)
        return 0;
    double ratio = 1;
    if (index == 0)
        ratio = slideshow_.dFirstRatio;
    else if (index == n - 1)
        ratio = slideshow_.dLastRatio;
    return ratio * slideshow_.dDuration + clipLengths_[size_t(index)];
}

double SlideshowRenderController::spanStartOfIndex(int index) const
{
    double start = 0;
    for (int i = 0; i < index; ++i)
        start += renderDurationOfIndex(i);
    return start;
}

// The first photo's clip starts with its span. The last photo's clip follows the whole still part,
// so it ends together with the span. In between, dVideoStartRatio places it: 0.5 of 4 s starts the
// clip 2 s in.
double SlideshowRenderController::videoOffsetOfIndex(int index) const
{
    const int n = int(photos_.size());
    if (index <= 0)
        return 0;
    if (index == n - 1)
        return slideshow_.dLastRatio * slideshow_.dDuration;
    return slideshow_.dVideoStartRatio * slideshow_.dDuration;
}

int SlideshowRenderController::indexForTime(double time) const
{
    const int n = int(photos_.size());
    if (n == 0)
        return -1;
    double start = 0;
    for (int i = 0; i < n; ++i) {
        const double end = start + renderDurationOfIndex(i);
        // Spans are half-open, so a shared border belongs to the later photo and a zero-length
        // span before the last is passed over. The last span alone includes its end.
        if (start <= time && (time < end || (i == n - 1 && time == end)))
            return i;
        start = end;
    }
    return time < 0 ? 0 : n - 1;
}

int SlideshowRenderController::videoIndexForTime(double time) const
{
    const int n = int(photos_.size());
    if (n == 0)
        return 0;
    const double total = spanStartOfIndex(n);
    // Returning n lets the test videoIndex > i hold for the last photo too, so its clip counts as
    // played.
    if (time > total)
        return n;
    return indexForTime(time);
}

std::shared_ptr<PhotoLineItem> SlideshowRenderController::itemForTime(double time) const
{
    const int index = indexForTime(time);
    return index >= 0 ? photos_.at(index) : nullptr;
}

void SlideshowRenderController::updateVideoInfoAtTime(double time)
{
    const int index = indexForTime(time);
    if (index < 0) {
        bIsDisplayingVideo_ = false;
        dVideoStartTime_ = dVideoEndTime_ = 0;
        return;
    }
    const double length = clipLengths_[size_t(index)];
    dVideoStartTime_ = spanStartOfIndex(index) + videoOffsetOfIndex(index);
    dVideoEndTime_ = dVideoStartTime_ + length;
    // Both ends are excluded; there the plain branches of realRenderTimeAtTime give the same value
    // as the frozen one, so time does not jump.
    bIsDisplayingVideo_ = length != 0 && dVideoStartTime_ < time && time < dVideoEndTime_;
}

// Example: three photos, dDuration 4, first and last ratios 1, dVideoStartRatio 0.5 and a 10 s
// clip on the second photo, whose window is 6 to 16. Time 5 gives 5, time 10 is held at 6, and
// time 17 gives 17 - 0 - 10 = 7. The window is refreshed first because it decides the branch.
double SlideshowRenderController::realRenderTimeAtTime(double time)
{
    updateVideoInfoAtTime(time);
    const int index = indexForTime(time);
    if (index < 0)
        return time; // no photos, so no clips: composition time runs on
    double before = 0;
    for (int k = 0; k < index; ++k)
        before += clipLengths_[size_t(k)];
    if (bIsDisplayingVideo_)
        return dVideoStartTime_ - before;
    if (time <= dVideoStartTime_)
        return time - before;
    return time - before - clipLengths_[size_t(index)];
}

double SlideshowRenderController::compositionRatio() const
{
    return metaRatio_ > 0 ? metaRatio_ : 1.0;
}

kv::Picture SlideshowRenderController::slideshowPictureOf(const std::shared_ptr<PhotoLineItem> &item, double time) const
{
    if (!item)
        return kv::Picture();
    return enumRenderType_ == 1 ? item->sourceSlideshowCIImageAtTime(time) : item->smallSlideshowCIImageAtTime(time);
}

void SlideshowRenderController::updateImagesContentAtTime(double time)
{
    const int n = int(photos_.size());
    if (n == 0)
        return;
    const double s = slideshowTimeFrom(time);
    const double real = realRenderTimeAtTime(s);

    qint64 low = std::numeric_limits<qint64>::max();
    // These starting values form an empty range: with no index renderer or no usable index, every
    // photo lies below low and its picture is dropped.
    qint64 high = 0;
    if (oIndexsRenderer_) {
        const QVariantMap indexs = oIndexsRenderer_->indexsAtInputTime(real / compositionRatio());
        for (auto it = indexs.constBegin(); it != indexs.constEnd(); ++it) {
            bool ok = false;
            const qint64 value = it.value().toLongLong(&ok);
            if (!ok)
                continue;
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }

    // A clip lying before the requested time shows its last frame, one after it its first.
    const int videoIndex = videoIndexForTime(s);
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        const std::shared_ptr<PhotoLineItem> &photo = photos_.at(i);
        if (photo)
            photo->setBKeepStandardRatio(bKeepStandardRatio_);
        // The range has no gaps: indexes 2 and 4 also keep photo 3.
        if (i < low || i > high) {
            if (!mtAryImageDics_[i].isNull()) {
                mtAryImageDics_[i] = kv::Picture();
                changed = true;
            }
            continue;
        }
        // A loaded picture is kept, so an unchanged range costs no reload and no updateImages
        // call.
        if (!mtAryImageDics_[i].isNull())
            continue;
        double at = 0;
        if (isClipItem(photo) && videoIndex > i)
            at = clipLengths_[size_t(i)];
        mtAryImageDics_[i] = slideshowPictureOf(photo, at);
        changed = changed || !mtAryImageDics_[i].isNull();
    }
    if (changed && oSlideshowRenderer_)
        oSlideshowRenderer_->updateImages(mtAryImageDics_);
}

kv::Picture SlideshowRenderController::snapshotImageAtTime(double time)
{
    // A slideshow without photos still plays its transition and draws its template over its
    // background (no photo entries).
    if (!oSlideLineItem_)
        return kv::Picture();
    // Progress starts at 0 and stays below 1: 0.5 s into a 2 s transition is 0.25. At exactly 2 s
    // the slideshow takes over at its own time 0.
    if (dTransitionDuration_ > 0 && time < dTransitionDuration_) {
        if (!oTransitionRenderer_)
            return kv::Picture();
        if (transitionImageBPending_)
            makeTransitionImageB();
        return oTransitionRenderer_->snapshotCIImageAtTime(time / dTransitionDuration_);
    }
    if (!oSlideshowRenderer_)
        return kv::Picture();
    const double s = slideshowTimeFrom(time);
    // Must precede the clip test below, since it refreshes bIsDisplayingVideo_ and
    // dVideoStartTime_ for s.
    const double real = realRenderTimeAtTime(s);
    // A playing clip renews its own picture.
    const int index = indexForTime(s);
    if (bIsDisplayingVideo_ && index >= 0 && isClipItem(photos_.at(index))) {
        // Time inside the clip: with s at 10 and a window from 6, this is the frame at 4 s. `real`
        // stays the same throughout the window, so the template holds still around the clip.
        mtAryImageDics_[index] = slideshowPictureOf(photos_.at(index), s - dVideoStartTime_);
        oSlideshowRenderer_->updateImages(mtAryImageDics_);
    }
    return oSlideshowRenderer_->snapshotCIImageAtTime(real / compositionRatio());
}

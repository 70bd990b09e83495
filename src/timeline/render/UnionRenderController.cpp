#include "timeline/render/UnionRenderController.h"

#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/render/RenderController.h"

#include <cmath>

namespace {

// Seconds: far below a frame's duration and a pixel's worth of any motion.
constexpr double kCurveTimeTolerance = 1e-9;

// Time coordinate of the easing curve (control values 0, Fi, E - Fo, E) at parameter s.
double curveTime(double s, const MotionTiming &m)
{
    const double r = 1 - s;
    return 3 * s * r * r * m.dFadeInDuration + 3 * s * s * r * (m.dMotionEndAt - m.dFadeOutDuration)
           + s * s * s * m.dMotionEndAt;
}

RenderInfoDic withSize(RenderInfoDic info, const QSizeF &size)
{
    info.insert(TemplateKeys::RenderingWidth, size.width());
    info.insert(TemplateKeys::RenderingHeight, size.height());
    return info;
}

} // namespace

void UnionRenderController::clear()
{
    oPhotoLineItem_.reset();
    oMotionRenderer_.reset();
    oTransitionRenderer_.reset();
    dTransitionDuration_ = 0;
    motionTiming_ = MotionTiming();
}

void UnionRenderController::setupWith(const std::shared_ptr<PhotoLineItem> &item, const QSizeF &size, int type,
                                      const PrefetchedPicture *prefetched)
{
    const bool sameSize = size == szDisplaySize_;
    oPhotoLineItem_ = item;
    szDisplaySize_ = size;
    enumRenderType_ = type;
    if (!item) {
        oTransitionRenderer_.reset();
        return;
    }
    // One reading of the transition: its use and length change together while another thread
    // edits them, and a length without a renderer would give empty frames.
    const TransitionValues transition = item->oTransitionItem()->snapshot();
    dTransitionDuration_ = transition.bBeUsed ? transition.dDuration : 0.0;
    motionTiming_ = item->oMotionItem()->snapshot();

    const RenderInfoDic motionInfo = withSize(item->motionRenderInfoDic(), size);
    const RenderInfoDic transitionInfo = withSize(item->transitionRenderInfoDic(), size);
    if (!sameSize || !oMotionRenderer_)
        oMotionRenderer_ = oRenderController_ ? oRenderController_->motionRenderWithInformation(motionInfo) : nullptr;
    const std::shared_ptr<TransitionRenderer> previous = std::move(oTransitionRenderer_);
    oTransitionRenderer_ = transition.bBeUsed && oRenderController_
                               ? oRenderController_->transitionRenderWithInformation(transitionInfo)
                               : nullptr;
    // The new transition draws into the memory the last one drew into: no fresh pages to fault in.
    if (previous && oTransitionRenderer_)
        oTransitionRenderer_->compositionRenderer()->takeMemoryOf(*previous->compositionRenderer());
    if (oMotionRenderer_)
        oMotionRenderer_->setupWith(item, type, prefetched);
}

void UnionRenderController::setupTransitionBackground(const kv::Picture &background, const kv::Picture &imageA)
{
    if (!oTransitionRenderer_)
        return;
    oTransitionRenderer_->updateBackground(background);
    const kv::Picture imageB = oMotionRenderer_ ? oMotionRenderer_->snapshotCIImageAtTime(0) : kv::Picture();
    kv::Picture outgoing = imageA;
    if (outgoing.isNull()) {
        const QRectF extent = imageB.isNull() ? QRectF() : imageB.extent();
        outgoing = kv::Picture::withColor(kv::Color::black()).cropped(extent);
    }
    oTransitionRenderer_->updateImageA(outgoing);
    oTransitionRenderer_->updateImageB(imageB);
}

void UnionRenderController::updateTransitionSharpenFlag(bool flag)
{
    if (oTransitionRenderer_)
        oTransitionRenderer_->setBBeSharpen(flag);
}

void UnionRenderController::updateVideoFrameAtTime(double time)
{
    if (oMotionRenderer_ && oPhotoLineItem_ && oPhotoLineItem_->className() == QStringLiteral("PhotoLineItemVideo"))
        oMotionRenderer_->updateVideoFrameAtTime(time, oPhotoLineItem_, enumRenderType_);
}

kv::Picture UnionRenderController::snapshotImageAtTime(double time)
{
    if (!oPhotoLineItem_)
        return kv::Picture();
    const double transition = dTransitionDuration_;
    if (transition > 0 && time < transition) {
        if (!oTransitionRenderer_)
            return kv::Picture();
        return oTransitionRenderer_->snapshotCIImageAtTime(time / transition);
    }
    if (!oMotionRenderer_)
        return kv::Picture();
    const double motionTime = time - transition;
    // A clip plays at its own speed from the start of the motion phase; the framing eases.
    updateVideoFrameAtTime(motionTime);
    const double eased = computeTimeFor(motionTime, motionTiming_);
    const double duration = motionTiming_.dDuration;
    const double progress = duration > 0 ? eased / duration : 0.0;
    return oMotionRenderer_->snapshotCIImageAtTime(progress);
}

double UnionRenderController::computeTimeFor(double time, const MotionTiming &motion)
{
    const double D = motion.dDuration;
    if (time >= motion.dMotionEndAt)
        return D;
    const double s = getVariableFor(time, motion, 0, 1);
    return 3 * D * s * s * (1 - s) + D * s * s * s;
}

double UnionRenderController::getVariableFor(double time, const MotionTiming &motion, double low, double high)
{
    // The curve's time coordinate never decreases for the values the motion record keeps;
    // the step limit only ends the search for values it would refuse. The answer lies at or
    // just after `time` (x(s) - time < kCurveTimeTolerance): a coarser answer would put each
    // frame up to that much late, by a different amount each frame, and a steady pan would
    // jerk by a third of a frame's step.
    double mid = (low + high) * 0.5;
    for (int step = 0; step < 80; ++step) {
        mid = (low + high) * 0.5;
        const double x = curveTime(mid, motion);
        if (time > x)
            low = mid;
        else if (x - time >= kCurveTimeTolerance)
            high = mid;
        else
            return mid;
    }
    return mid;
}

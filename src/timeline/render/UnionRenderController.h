// The picture of a single-photo slot (one still image or clip) at a time inside the slot:
// first the slot's transition, then its motion with eased timing.
//
// The controller shares the item it renders (std::shared_ptr), so the main thread may edit or
// delete the slot while the frame thread renders it. The template library's renderers are made
// at every set-up and kept until the next; the motion renderer is kept across slots of the
// same output size. No lock of its own: the owner serialises set-ups and snapshots.
#pragma once

#include "platform/picture/Picture.h"
#include "timeline/model/MotionItem.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/render/MotionRenderer.h"
#include "timeline/render/TransitionRenderer.h"

#include <QSizeF>

#include <memory>

class RenderController;

class UnionRenderController
{
public:
    UnionRenderController() = default;

    // Forgets the item and both renderers.
    void clear();
    // Prepares the renderers for the item at the output size and render type (0 preview
    // pictures, 1 full-size pictures); a picture read ahead is handed to the motion renderer,
    // which uses it only when it is the very picture it would read.
    void setupWith(const std::shared_ptr<PhotoLineItem> &item, const QSizeF &size, int type,
                   const PrefetchedPicture *prefetched = nullptr);
    // Gives the transition its background (the timeline gives none) and the outgoing picture
    // (none: black of the incoming picture's size).
    void setupTransitionBackground(const kv::Picture &background, const kv::Picture &imageA);
    void updateTransitionSharpenFlag(bool flag);
    // The slot's picture at `time` seconds from its start; null without an item or renderer.
    kv::Picture snapshotImageAtTime(double time);

    // Eased motion time: the time the motion has reached at `time` seconds into the motion
    // phase, following a cubic curve with the record's ease-in and ease-out lengths; the
    // whole duration once the motion has come to rest.
    static double computeTimeFor(double time, const MotionTiming &motion);
    // The curve parameter s in [low, high] whose time coordinate x(s) satisfies
    // time <= x(s) < time + 1e-9 s, by bisection (so every frame is drawn at its own time).
    static double getVariableFor(double time, const MotionTiming &motion, double low, double high);

    // --- accessors ------------------------------------------------------------------------
    QSizeF szDisplaySize() const { return szDisplaySize_; }
    int enumRenderType() const { return enumRenderType_; }
    const std::shared_ptr<RenderController> &oRenderController() const { return oRenderController_; }
    void setORenderController(const std::shared_ptr<RenderController> &controller) { oRenderController_ = controller; }
    const std::shared_ptr<PhotoLineItem> &oPhotoLineItem() const { return oPhotoLineItem_; }
    const std::shared_ptr<MotionRenderer> &oMotionRenderer() const { return oMotionRenderer_; }
    const std::shared_ptr<TransitionRenderer> &oTransitionRenderer() const { return oTransitionRenderer_; }

private:
    void updateVideoFrameAtTime(double time);

    QSizeF szDisplaySize_;
    int enumRenderType_ = 0;
    std::shared_ptr<RenderController> oRenderController_;
    std::shared_ptr<PhotoLineItem> oPhotoLineItem_;
    std::shared_ptr<MotionRenderer> oMotionRenderer_;
    std::shared_ptr<TransitionRenderer> oTransitionRenderer_;
    // The transition length and the motion timing read at set-up, so one slot renders with
    // one consistent set of values.
    double dTransitionDuration_ = 0;
    MotionTiming motionTiming_;
};

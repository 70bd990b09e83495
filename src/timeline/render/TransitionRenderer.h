// TransitionRenderer: a transition template. "Time" is the progress from 0 (all "ImageA") to
// 1 (all "ImageB"); frames are sharpened.
#pragma once

#include "timeline/render/QuorvinRenderer.h"

class TransitionRenderer : public QuorvinRenderer
{
public:
    using QuorvinRenderer::QuorvinRenderer;
    // As QuorvinRenderer::initOffScreenWithSize, for a transition renderer.
    static std::shared_ptr<TransitionRenderer> initOffScreenWithSize(
        const QSizeF &size, const QString &colorSpace,
        const std::shared_ptr<const kv::Composition> &composition);

    // Sets "Time", "BackgroundImage", "ImageA" and "ImageB" back to their defaults.
    void clear();
    // A null picture clears the input.
    void updateBackground(const kv::Picture &image); // "BackgroundImage"
    void updateImageA(const kv::Picture &image);     // the outgoing picture
    void updateImageB(const kv::Picture &image);     // the incoming picture
    // The frame at progress `time`, sharpened; null when nothing could be rendered.
    kv::Picture snapshotCIImageAtTime(double time);
};

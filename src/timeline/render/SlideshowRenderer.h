// SlideshowRenderer: the main composition of a slideshow template. Its "Time" is the
// slideshow's composition time in seconds; "Images" holds the slot's photos; frames are
// sharpened.
#pragma once

#include "timeline/render/QuorvinRenderer.h"

class SlideshowRenderer : public QuorvinRenderer
{
public:
    using QuorvinRenderer::QuorvinRenderer;
    // As QuorvinRenderer::initOffScreenWithSize, for a slideshow renderer.
    static std::shared_ptr<SlideshowRenderer> initOffScreenWithSize(
        const QSizeF &size, const QString &colorSpace,
        const std::shared_ptr<const kv::Composition> &composition);

    // Sets "Time", "BackgroundImage" and "Images" back to their defaults.
    void clear();
    // "BackgroundImage": drawn behind the photos; a null picture clears it.
    void updateBackground(const kv::Picture &image);
    // "Images": one entry per photo in slot order; a null picture is a photo not loaded.
    void updateImages(const QList<kv::Picture> &images);
    // The frame at composition time `time`, sharpened; null when nothing could be rendered.
    kv::Picture snapshotCIImageAtTime(double time);
};

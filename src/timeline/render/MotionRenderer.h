// The motion phase of a single-photo slot: one still image or clip panned and zoomed from its
// start framing to its end framing, cut to the item's mask, over opaque black, at the output
// size. Motion templates only name the motion; every frame is computed here from the item's
// MotionStatusItem with picture operations (scale, move, composite, crop, sharpen) that stay
// lazy until the frame is drawn.
//
// The zoom ratios of a motion record are stored crosswise (the start status holds the size of
// the end framing and the end status that of the start framing), so the zoom is interpolated
// from the end status to the start status while the centre moves from start to end.
//
// One thread at a time uses a renderer (its owner serialises set-ups and frames); its own lock
// only keeps a stray reader from seeing a half-made set-up.
#pragma once

#include "platform/picture/Picture.h"
#include "timeline/model/PhotoLineItem.h"

#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <memory>
#include <mutex>
#include <optional>

// What a set-up keeps of an item's picture: the picture from the origin (reduced where the
// motion only draws it reduced) and the size of the whole picture, which the geometry uses.
struct KeptPicture
{
    kv::Picture picture;
    QSizeF imageSize;
};

// A picture read ahead of a set-up: the item, render type and display size it was read for,
// the file read and its picture. A set-up uses it only when it would make exactly that read.
// Read ahead for an export (full-size pictures), the picture is also made into what the set-up
// keeps (`kept`, for the framing `framing`; `picture` is then dropped), so that the set-up
// neither waits for the reduction nor holds the whole picture meanwhile.
struct PrefetchedPicture
{
    std::shared_ptr<PhotoLineItem> item;
    int type = 0;
    QSizeF displaySize;
    PictureFileRead read;
    kv::Picture picture;
    std::optional<KeptPicture> kept;
    MotionFraming framing;
};

class MotionRenderer
{
public:
    // Render types: the items' preview pictures or their full-size pictures.
    enum { RenderType_Preview = 0, RenderType_Source = 1 };

    MotionRenderer();
    static std::shared_ptr<MotionRenderer> withDisplaySize(const QSizeF &size);

    // Forgets the mask, the picture, both states and the duration.
    void clear();
    // Prepares the renderer for the item: mask, picture at time 0, duration, framings. With the
    // full-size pictures (export), a picture the motion only ever draws reduced is replaced by
    // one reduced copy at the largest scale the motion draws it (same extent and geometry).
    // A `prefetched` picture read for exactly this item, type, display size and file read
    // stands in for reading the file again; any other is ignored.
    void setupWith(const std::shared_ptr<PhotoLineItem> &item, int type,
                   const PrefetchedPicture *prefetched = nullptr);
    // The file read setupWith makes for the item at `type` on a display of `size` (null when
    // the item's picture is no file read), to read it ahead.
    static PictureFileRead pictureReadFor(PhotoLineItem &item, int type, const QSizeF &size);
    // What setupWith keeps of `picture` (the item's picture at time 0) at `type` on a display
    // of `size` for `framing`: the same picture a set-up makes, so it can be made ahead.
    static KeptPicture keptPicture(const kv::Picture &picture, int type, const QSizeF &size,
                                   const MotionFraming &framing);
    // Makes `prefetched` (read for an export) into what a set-up keeps, dropping its picture.
    static void prepare(PrefetchedPicture &prefetched);
    // Replaces the picture with the item's picture at `time` seconds into the motion (clips).
    // Any type but 0 and 1 keeps the picture.
    void updateVideoFrameAtTime(double time, const std::shared_ptr<PhotoLineItem> &item, int type);
    // The frame at motion progress `progress` (clamped to 0..1): the display size over opaque
    // black; a missing picture gives an opaque black frame. Null only for a zero display size.
    kv::Picture snapshotCIImageAtTime(double progress) const;

    // --- the geometry behind a frame (also what tests check) ------------------------------
    // Centre offset and zoom at progress r (clamped to 0..1).
    QPointF centerForRatio(double r) const;
    double imageZoomForRatio(double r) const;
    // The smallest scale at which the picture covers the whole frame; 0 without a picture.
    double preResizeRatio() const;
    // The transform placing the picture in the frame at progress r (scale, then move).
    QTransform pictureTransformForRatio(double r) const;

    // --- accessors ------------------------------------------------------------------------
    QSizeF szDisplaySize() const;
    void setSzDisplaySize(const QSizeF &size);
    kv::Picture cimgMaskImage() const;
    kv::Picture cimgDisplayImage() const;
    QSizeF szImageSize() const;
    double dDuration() const;
    std::shared_ptr<PhotoLineItem> oCurrentPhotoLineItem() const;
    QPointF pntCenterStart() const;
    double dImageZoomStart() const;
    QPointF pntCenterEnd() const;
    double dImageZoomEnd() const;

private:
    void makeMaskImageWith(const PhotoLineItem &item);
    void setupMotionStatus(const _MotionStatus_ &start, const _MotionStatus_ &end);
    QPointF centerForRatioLocked(double r) const;
    double imageZoomForRatioLocked(double r) const;
    double preResizeRatioLocked() const;
    QTransform pictureTransformLocked(double r) const;
    void takePicture(const KeptPicture &kept);
    kv::Picture itemPicture(const std::shared_ptr<PhotoLineItem> &item, int type, double scale,
                            const PrefetchedPicture *prefetched) const;
    bool matches(const PrefetchedPicture &prefetched, PhotoLineItem &item, int type, double scale) const;

    mutable std::mutex m_;
    QSizeF szDisplaySize_;
    kv::Picture cimgMaskImage_;
    kv::Picture cimgDisplayImage_;
    QSizeF szImageSize_;
    double dDuration_ = 0;
    std::shared_ptr<PhotoLineItem> oCurrentPhotoLineItem_;
    QPointF pntCenterStart_;
    double dImageZoomStart_ = 0;
    QPointF pntCenterEnd_;
    double dImageZoomEnd_ = 0;
};

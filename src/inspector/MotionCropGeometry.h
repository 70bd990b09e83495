// The arithmetic of the editors drawn over the preview, kept apart from their widgets so it
// can be tested alone. Every rectangle is y-up (origin bottom-left) in the coordinates of the
// view that holds it.
//  - Fitting: the largest rectangle of a proportion centred in a box (the editor's letter-box,
//    the picture inside it).
//  - Motion frames: a motion record's two framings turned into the start and end frames over
//    the picture rectangle P and back. A frame's centre is its own status's offset from P's
//    centre in half widths / heights; its size is the OTHER status's zoom (the pairing the
//    renderer reads the record by).
//  - Crop: the crop rectangle as fractions of P, and the crop frame's resize and ratio fit.
#pragma once

#include "timeline/model/ImageCropItem.h"
#include "timeline/model/MotionStatusItem.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace motioncrop {

// The largest rectangle of proportion `aspect` (width / height) centred in a box of `box`.
// An empty box or a proportion that is not a positive number gives the empty rectangle.
QRectF fitAspect(const QSizeF &box, double aspect);

// The frame of zoom `zoom` over picture rectangle P at output proportion `a`, centred at the
// offsets (dX, dY) of `centre`.
QRectF motionFrame(const QRectF &picture, double a, double dX, double dY, double zoom);
// A frame's zoom: width / P.width when a >= P's proportion, else height / P.height.
double motionZoom(const QRectF &frame, const QRectF &picture, double a);

struct MotionFrames {
    QRectF start;
    QRectF end;
};
// Both frames of a framing, crosswise: the start frame takes the start centre and the end zoom.
MotionFrames framesFromFraming(const _MotionStatus_ &start, const _MotionStatus_ &end, const QRectF &picture,
                               double a);
// The inverse. Nothing for a picture rectangle with no area (no picture shown yet).
std::optional<std::pair<_MotionStatus_, _MotionStatus_>> framingFromFrames(const MotionFrames &frames,
                                                                           const QRectF &picture, double a);

// A frame whose shorter side is under 12 points grows, about its centre, to 12 on that side.
QRectF motionSizeRule(const QRectF &frame, double a);
// Keeps at least 6 points of the frame inside a view of `bounds` on each axis.
QRectF motionOriginRule(const QRectF &frame, const QSizeF &bounds);
// The frame reshaped, about its centre, to proportion `a`: it keeps its height when a is
// narrower than the picture's proportion p (p counts as 1 for a picture with no area), else
// its width.
QRectF reshapeToAspect(const QRectF &frame, const QRectF &picture, double a);

// Moves a frame's origin so it lies inside `limit` (right and top edges win when it is larger).
QRectF clampOrigin(const QRectF &frame, const QRectF &limit);

// Crop rectangle <-> record fractions of the picture rectangle (centre from P's lower-left).
QRectF cropRectFromValues(const CropValues &values, const QRectF &picture);
struct CropFractions {
    double dCenterXRatio, dCenterYRatio, dWidthRatio, dHeightRatio;
};
std::optional<CropFractions> cropFractions(const QRectF &crop, const QRectF &picture);

// The crop frame (crop grown by the 6-point handle margin) at least this large.
constexpr double kCropMinimumFrame = 36;
constexpr double kCropHandleMargin = 6;

// One resize step of the crop frame from its frame at the press `F`, inside `limit`, by the
// growth (dw, dh), holding corner `stationary` (0 lower-left, 1 upper-left, 2 upper-right,
// 3 lower-right) and, when `fixed`, the crop proportion `ratio`. Nothing when the limits would
// leave the frame under the minimum (the frame then stays as it is).
std::optional<QRectF> cropResize(const QRectF &F, const QRectF &limit, double dw, double dh, double ratio, bool fixed,
                                 int stationary);
// The crop frame fitted to `ratio` about the crop's centre, inside the picture (limit inset 6).
QRectF cropFitRatio(const QRectF &frame, const QRectF &limit, double ratio);

} // namespace motioncrop

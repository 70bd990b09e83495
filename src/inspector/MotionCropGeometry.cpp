/*
 * Converts motion and crop records to rectangles over the picture and back, and keeps dragged
 * frames within their limits. The functions share no state: each gets its rectangles as arguments
 * and returns a new one. The two directions of a conversion must measure the same side of a frame,
 * or a record would change by being shown and written back. Input that cannot be measured comes
 * back as an empty rectangle, as nothing or as the unchanged frame, depending on the function.
 */
#include "inspector/MotionCropGeometry.h"

#include <algorithm>
#include <cmath>

namespace motioncrop {

namespace {

bool hasArea(const QRectF &r)
{
    // NaN fails the comparisons with zero, so only infinity needs the separate tests.
    return r.width() > 0 && r.height() > 0 && std::isfinite(r.width()) && std::isfinite(r.height());
}

QRectF aboutCentre(const QPointF &centre, double w, double h)
{
    return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

} // namespace

QRectF fitAspect(const QSizeF &box, double aspect)
{
    // The condition is written as a negated whole so that a NaN size or proportion is refused too.
    if (!(box.width() > 0 && box.height() > 0 && aspect > 0 && std::isfinite(aspect)))
        return QRectF();
    double w = box.height() * aspect, h = box.height();
    // The full height is tried first; a proportion wider than the box takes the full width
    // instead. A box of 400 by 300 with aspect 2 gives 400 by 200, placed 50 above the lower edge.
    if (aspect > box.width() / box.height()) {
        w = box.width();
        h = box.width() / aspect;
    }
    return QRectF((box.width() - w) / 2, (box.height() - h) / 2, w, h);
}

QRectF motionFrame(const QRectF &picture, double a, double dX, double dY, double zoom)
{
    const double W = picture.width(), H = picture.height();
    const double p = hasArea(picture) ? W / H : 1;
    double w, h;
    // The zoom scales the side on which the output is tighter, and the other side follows from a.
    // For a 300 by 200 picture (p = 1.5) with a = 1 and zoom 0.5, the height is 100 and so is the
    // width.
    if (a < p) {
        h = H * zoom;
        w = h * a;
    } else {
        w = W * zoom;
        h = w / a;
    }
    // An offset of 1 puts the centre on the picture's right or upper edge, -1 on the left or lower
    // one.
    const QPointF centre(picture.x() + W / 2 + W / 2 * dX, picture.y() + H / 2 + H / 2 * dY);
    return aboutCentre(centre, w, h);
}

double motionZoom(const QRectF &frame, const QRectF &picture, double a)
{
    const double p = picture.width() / picture.height();
    // This choice of side mirrors the one in motionFrame; changing only one of them would break
    // the round trip. The picture must have an area here, which framingFromFrames checks first.
    return a >= p ? frame.width() / picture.width() : frame.height() / picture.height();
}

MotionFrames framesFromFraming(const _MotionStatus_ &start, const _MotionStatus_ &end, const QRectF &picture,
                               double a)
{
    return {motionFrame(picture, a, start.dXRatio, start.dYRatio, end.dZoomRatio),
            motionFrame(picture, a, end.dXRatio, end.dYRatio, start.dZoomRatio)};
}

std::optional<std::pair<_MotionStatus_, _MotionStatus_>> framingFromFrames(const MotionFrames &frames,
                                                                           const QRectF &picture, double a)
{
    if (!hasArea(picture) || !(a > 0))
        return std::nullopt;
    const QPointF pc = picture.center();
    const auto offsets = [&](const QRectF &f, double zoom) {
        return _MotionStatus_{(f.center().x() - pc.x()) / (picture.width() / 2),
                              (f.center().y() - pc.y()) / (picture.height() / 2), zoom};
    };
    // The zooms are crossed here just as framesFromFraming crosses them, so each status gets back
    // the zoom it supplied.
    const _MotionStatus_ start = offsets(frames.start, motionZoom(frames.end, picture, a));
    const _MotionStatus_ end = offsets(frames.end, motionZoom(frames.start, picture, a));
    for (double v : {start.dXRatio, start.dYRatio, start.dZoomRatio, end.dXRatio, end.dYRatio, end.dZoomRatio})
        if (!std::isfinite(v))
            return std::nullopt;
    return std::make_pair(start, end);
}

QRectF motionSizeRule(const QRectF &frame, double a)
{
    if (std::min(frame.width(), frame.height()) >= 12)
        return frame;
    // Both sides are rebuilt from 12 and a, not scaled from the old frame: with a = 2, a frame of
    // 16 by 8 becomes 24 by 12.
    return a >= 1 ? aboutCentre(frame.center(), 12 * a, 12) : aboutCentre(frame.center(), 12, 12 / a);
}

QRectF motionOriginRule(const QRectF &frame, const QSizeF &bounds)
{
    QRectF f = frame;
    // A frame 50 wide that has gone too far left gets its left edge at -44, which leaves its right
    // edge at 6.
    if (f.right() < 6)
        f.moveLeft(6 - f.width());
    if (f.left() > bounds.width() - 6)
        f.moveLeft(bounds.width() - 6);
    // y-up: QRectF's top() is the lower edge, bottom() the upper one.
    if (f.bottom() < 6)
        f.moveTop(6 - f.height());
    if (f.top() > bounds.height() - 6)
        f.moveTop(bounds.height() - 6);
    return f;
}

QRectF reshapeToAspect(const QRectF &frame, const QRectF &picture, double a)
{
    const double p = hasArea(picture) ? picture.width() / picture.height() : 1;
    // The side kept is the one motionZoom measures for the same a, so reshaping leaves the frame's
    // zoom unchanged.
    if (a < p)
        return aboutCentre(frame.center(), frame.height() * a, frame.height());
    return aboutCentre(frame.center(), frame.width(), frame.width() / a);
}

QRectF clampOrigin(const QRectF &frame, const QRectF &limit)
{
    double x = std::max(frame.x(), limit.x());
    // The far edge is tested last and therefore decides for an oversized frame: 120 wide at 10 in
    // a limit from 0 to 100 ends at -20.
    if (x + frame.width() > limit.x() + limit.width())
        x = limit.x() + limit.width() - frame.width();
    double y = std::max(frame.y(), limit.y());
    if (y + frame.height() > limit.y() + limit.height())
        y = limit.y() + limit.height() - frame.height();
    return QRectF(x, y, frame.width(), frame.height());
}

QRectF cropRectFromValues(const CropValues &v, const QRectF &P)
{
    const double w = P.width() * v.dWidthRatio, h = P.height() * v.dHeightRatio;
    return QRectF(P.x() + P.width() * v.dCenterXRatio - w / 2, P.y() + P.height() * v.dCenterYRatio - h / 2, w, h);
}

std::optional<CropFractions> cropFractions(const QRectF &K, const QRectF &P)
{
    // A crop without area is refused as well, so zero ratios never reach the caller.
    if (!hasArea(P) || !hasArea(K))
        return std::nullopt;
    return CropFractions{(K.center().x() - P.x()) / P.width(), (K.center().y() - P.y()) / P.height(),
                         K.width() / P.width(), K.height() / P.height()};
}

namespace {

// The growth pair kept at the ratio when the width (x) or the height (y) was set.
void xPair(double &dw, double &dh, double r)
{
    // The other growth keeps its sign relative to the one just set. A dw of zero gives zero on
    // either branch.
    dh = dw * dh > 0 ? dw / r : -dw / r;
}
void yPair(double &dw, double &dh, double r)
{
    dw = dw * dh > 0 ? dh * r : -dh * r;
}

} // namespace

std::optional<QRectF> cropResize(const QRectF &F, const QRectF &L, double dw, double dh, double r, bool fixed,
                                 int stationary)
{
    if (fixed && !(r > 0 && std::isfinite(r)))
        fixed = false;
    // At a fixed ratio the width leads and the caller's dh is ignored.
    if (fixed)
        dh = dw / r;
    double W = F.width() + dw, H = F.height() + dh;
    if (W < kCropMinimumFrame) {
        // The growth is corrected along with the side, because the corner positions below are
        // computed from it. At ratio 2, a 100 by 50 frame with dw = -80 is first raised to 36 by
        // 18; the height test then makes it 72 by 36.
        dw += kCropMinimumFrame - W;
        W = kCropMinimumFrame;
        if (fixed) {
            xPair(dw, dh, r);
            H = F.height() + dh;
        }
    }
    if (H < kCropMinimumFrame) {
        dh += kCropMinimumFrame - H;
        H = kCropMinimumFrame;
        if (fixed) {
            yPair(dw, dh, r);
            W = F.width() + dw;
        }
    }
    const double right = L.x() + L.width(), top = L.y() + L.height();
    double X = F.x(), Y = F.y();
    // Width held at the right edge (stationary 0, 1) or the left edge (2, 3).
    const auto limitRight = [&] {
        if (F.x() + W > right) {
            W = right - F.x();
            dw = W - F.width();
            if (fixed) {
                xPair(dw, dh, r);
                H = F.height() + dh;
            }
        }
    };
    const auto limitLeft = [&] {
        if (X < L.x()) {
            // X has already moved by the growth, so cutting the overhang from the width and then
            // setting X to the limit leaves the right edge where it was.
            W -= L.x() - X;
            dw = W - F.width();
            if (fixed) {
                xPair(dw, dh, r);
                H = F.height() + dh;
            }
            X = L.x();
        }
    };
    const auto limitTop = [&] {
        if (F.y() + H > top) {
            H = top - F.y();
            dh = H - F.height();
            if (fixed) {
                yPair(dw, dh, r);
                W = F.width() + dw;
            }
        }
    };
    const auto limitBottom = [&] {
        if (Y < L.y()) {
            H -= L.y() - Y;
            dh = H - F.height();
            if (fixed) {
                yPair(dw, dh, r);
                W = F.width() + dw;
            }
            Y = L.y();
        }
    };
    switch (stationary) {
    case 0:
        limitRight();
        limitTop();
        break;
    case 1:
        Y = F.y() - dh;
        limitRight();
        // At a fixed ratio limitRight may have changed dh, so Y is taken again before the lower
        // limit is tested against it.
        if (fixed)
            Y = F.y() - dh;
        limitBottom();
        break;
    case 2:
        X = F.x() - dw;
        Y = F.y() - dh;
        limitLeft();
        if (fixed)
            Y = F.y() - dh;
        limitBottom();
        // limitBottom may have changed dw in turn; without this the stationary right edge would
        // move.
        if (fixed)
            X = F.x() - dw;
        break;
    default:
        X = F.x() - dw;
        limitLeft();
        limitTop();
        if (fixed)
            X = F.x() - dw;
        break;
    }
    // The limits may have cut a side (in fixed mode also the other one) below the minimum:
    // such a step is refused rather than leaving a frame smaller than its handles.
    constexpr double tolerance = 1e-9;
    // The tolerance lets through a side that is 36 except for rounding in the ratio arithmetic.
    // NaN passes the size comparisons, hence the finiteness tests.
    if (W < kCropMinimumFrame - tolerance || H < kCropMinimumFrame - tolerance || !std::isfinite(W) ||
        !std::isfinite(H))
        return std::nullopt;
    return QRectF(X, Y, W, H);
}

QRectF cropFitRatio(const QRectF &frame, const QRectF &limit, double r)
{
    if (!(r > 0 && std::isfinite(r)))
        return frame;
    const double m = kCropHandleMargin;
    const QRectF P = limit.adjusted(m, m, -m, -m);
    const QRectF C = frame.adjusted(m, m, -m, -m);
    const QPointF pc = P.center(), cc = C.center();
    // The largest width that keeps the crop's centre is twice the distance to the nearer picture
    // edge. With a picture from 0 to 200 and a centre at 60 it is 120.
    const double maxW = pc.x() > cc.x() ? 2 * (cc.x() - P.x()) : 2 * (P.x() + P.width() - cc.x());
    const double maxH = pc.y() > cc.y() ? 2 * (cc.y() - P.y()) : 2 * (P.y() + P.height() - cc.y());
    double W = C.width(), H = C.height();
    // The longer side of the crop is kept and the other derived from the ratio.
    if (C.width() > C.height())
        H = C.width() / r;
    else
        W = C.height() * r;
    if (W > maxW) {
        W = maxW;
        H = maxW / r;
    }
    // This step can only shrink the width further, so the width limit applied before it still
    // holds.
    if (H > maxH) {
        H = maxH;
        W = maxH * r;
    }
    return clampOrigin(QRectF(cc.x() - (W + 2 * m) / 2, cc.y() - (H + 2 * m) / 2, W + 2 * m, H + 2 * m), limit);
}

} // namespace motioncrop

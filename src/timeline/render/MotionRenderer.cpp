#include "timeline/render/MotionRenderer.h"

#include "timeline/model/MaskItem.h"
#include "timeline/model/MotionItem.h"
#include "timeline/model/MotionStatusItem.h"

#include <QByteArray>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

double clampProgress(double r)
{
    if (!(r > 0)) // also NaN
        return 0;
    return r > 1 ? 1 : r;
}

bool displayUsable(const QSizeF &size)
{
    return size.width() >= 1 && size.height() >= 1 && std::isfinite(size.width()) && std::isfinite(size.height());
}

const kv::Picture &opaqueBlack()
{
    static const kv::Picture black = kv::Picture::withColor(kv::Color::black());
    return black;
}

// A picture whose largest drawn scale is at most this is sampled from a reduced copy.
constexpr double kReduceBelowScale = 0.8;

// The picture (extent from the origin, w x h) as a raster of about w * scale x h * scale pixels,
// stretched back over the same extent. The raster is sampled from the picture with its edges
// repeated, so the copy's border pixels stay as opaque as the picture's. The null picture when
// the reduction does not pay or cannot be made.
kv::Picture reducedCopy(const kv::Picture &picture, const QSizeF &size, double scale)
{
    const double w = size.width(), h = size.height();
    if (!(scale > 0) || !(scale <= kReduceBelowScale) || !(w >= 1) || !(h >= 1))
        return kv::Picture();
    const int pw = int(std::min(std::ceil(w * scale), std::floor(w)));
    const int ph = int(std::min(std::ceil(h * scale), std::floor(h)));
    if (pw < 1 || ph < 1)
        return kv::Picture();
    const qsizetype rowBytes = qsizetype(pw) * 4;
    QByteArray pixels(rowBytes * ph, Qt::Uninitialized);
    const kv::Picture reduced = picture.clampedToExtent().scaled(pw / w, ph / h).cropped(QRectF(0, 0, pw, ph));
    if (!reduced.render(kv::PixelRect{0, 0, pw, ph}, reinterpret_cast<uchar *>(pixels.data()), rowBytes))
        return kv::Picture();
    return kv::Picture::fromPixels(pixels, pw, ph, rowBytes, kv::PixelLayout::RGBA, kv::AlphaMode::Premultiplied)
        .scaled(w / pw, h / ph);
}

// The scale that makes a picture of `image` size fill a frame of `display` size (0 when either
// is unusable).
double fillRatio(const QSizeF &display, const QSizeF &image)
{
    const double W = display.width(), H = display.height();
    const double w = image.width(), h = image.height();
    if (!(w > 0) || !(h > 0) || !(H > 0))
        return 0;
    return W / H >= w / h ? W / w : H / h;
}

// The picture with its extent moved to the origin, for the geometry, and its size; nothing for
// a null or infinite picture.
KeptPicture fromOrigin(const kv::Picture &picture)
{
    if (picture.isNull() || picture.isInfinite())
        return {};
    const QRectF extent = picture.extent();
    return {(extent.x() == 0 && extent.y() == 0) ? picture : picture.translated(-extent.x(), -extent.y()), extent.size()};
}

// The larger of the framing's two image zooms (a zoom ratio's inverse).
double largestZoom(const MotionFraming &framing)
{
    return std::max(1.0 / MotionStatusItem::usableZoom(framing.sMotionStatusStart.dZoomRatio),
                    1.0 / MotionStatusItem::usableZoom(framing.sMotionStatusEnd.dZoomRatio));
}

// The fraction of its sides a source photo is decoded at: no larger than the motion ever draws
// it. 1 for the preview pictures, and when the motion draws it at full size or more.
double decodeScale(PhotoLineItem &item, int type, const QSizeF &display, const MotionFraming &framing)
{
    if (type != MotionRenderer::RenderType_Source || !displayUsable(display))
        return 1.0;
    const double largest = largestZoom(framing) * fillRatio(display, item.sourceMotionImageSize());
    return largest > 0 && largest < 1 ? largest : 1.0;
}

} // namespace

MotionRenderer::MotionRenderer() = default;

std::shared_ptr<MotionRenderer> MotionRenderer::withDisplaySize(const QSizeF &size)
{
    auto renderer = std::make_shared<MotionRenderer>();
    renderer->setSzDisplaySize(size);
    return renderer;
}

void MotionRenderer::clear()
{
    std::lock_guard<std::mutex> lock(m_);
    cimgMaskImage_ = kv::Picture();
    cimgDisplayImage_ = kv::Picture();
    szImageSize_ = QSizeF();
    pntCenterStart_ = QPointF();
    pntCenterEnd_ = QPointF();
    dImageZoomStart_ = 0;
    dImageZoomEnd_ = 0;
    dDuration_ = 0;
    oCurrentPhotoLineItem_.reset();
}

void MotionRenderer::makeMaskImageWith(const PhotoLineItem &item)
{
    cimgMaskImage_ = kv::Picture();
    const QSizeF size = szDisplaySize_;
    if (!displayUsable(size))
        return;
    const MaskValues mask = item.oMaskItem()->snapshot();
    if (!mask.isMasked())
        return;
    // Opaque white inside the rectangle (y up, fractions of the frame), transparent outside.
    const QRectF rect(size.width() * mask.dX, size.height() * mask.dY, size.width() * mask.dWidth,
                      size.height() * mask.dHeight);
    const QRectF frame(0, 0, size.width(), size.height());
    const QRectF inside = rect.normalized().intersected(frame);
    cimgMaskImage_ = inside.isEmpty() ? kv::Picture::empty()
                                      : kv::Picture::withColor(kv::Color::white()).cropped(inside);
}

void MotionRenderer::takePicture(const KeptPicture &kept)
{
    cimgDisplayImage_ = kept.picture;
    szImageSize_ = kept.imageSize;
}

void MotionRenderer::setupMotionStatus(const _MotionStatus_ &start, const _MotionStatus_ &end)
{
    // A zero or unusable zoom ratio reads as 1 (the whole frame), as in every other reader.
    dImageZoomStart_ = 1.0 / MotionStatusItem::usableZoom(start.dZoomRatio);
    pntCenterStart_ = QPointF(start.dXRatio, start.dYRatio);
    dImageZoomEnd_ = 1.0 / MotionStatusItem::usableZoom(end.dZoomRatio);
    pntCenterEnd_ = QPointF(end.dXRatio, end.dYRatio);
}

PictureFileRead MotionRenderer::pictureReadFor(PhotoLineItem &item, int type, const QSizeF &size)
{
    const double scale = decodeScale(item, type, size, item.oMotionStatusItem()->snapshot());
    return item.motionPictureRead(type == RenderType_Source, scale);
}

bool MotionRenderer::matches(const PrefetchedPicture &prefetched, PhotoLineItem &item, int type, double scale) const
{
    if (prefetched.item.get() != &item || prefetched.type != type || prefetched.displaySize != szDisplaySize())
        return false;
    const PictureFileRead read = item.motionPictureRead(type == RenderType_Source, scale);
    return !read.isNull() && read == prefetched.read;
}

kv::Picture MotionRenderer::itemPicture(const std::shared_ptr<PhotoLineItem> &item, int type, double scale,
                                        const PrefetchedPicture *prefetched) const
{
    // The read ahead stands in only for the very read made here: same record, type and display,
    // and the same file (path, size, change time) at the same scale.
    if (prefetched && !prefetched->kept && matches(*prefetched, *item, type, scale))
        return item->motionPictureFromRead(prefetched->picture);
    if (type == RenderType_Source)
        return scale < 1 ? item->reducedSourceMotionCIImageAtTime(0, scale) : item->sourceMotionCIImageAtTime(0);
    return item->smallMotionCIImageAtTime(0);
}

KeptPicture MotionRenderer::keptPicture(const kv::Picture &picture, int type, const QSizeF &size,
                                        const MotionFraming &framing)
{
    KeptPicture kept = fromOrigin(picture);
    if (kept.picture.isNull() || type != RenderType_Source || !displayUsable(size))
        return kept;
    // A full-size photo is usually far larger than the frame: every frame would sample (and
    // read through) all of it. One copy at the largest scale the motion draws it replaces it,
    // so each frame samples a picture close to the output size. The geometry (image size,
    // transforms) stays that of the full picture.
    const double largest = largestZoom(framing) * fillRatio(size, kept.imageSize);
    const kv::Picture reduced = reducedCopy(kept.picture, kept.imageSize, largest);
    if (!reduced.isNull())
        kept.picture = reduced;
    return kept;
}

void MotionRenderer::prepare(PrefetchedPicture &prefetched)
{
    if (!prefetched.item || prefetched.type != RenderType_Source || prefetched.kept)
        return;
    prefetched.framing = prefetched.item->oMotionStatusItem()->snapshot();
    prefetched.kept = keptPicture(prefetched.item->motionPictureFromRead(prefetched.picture), prefetched.type,
                                  prefetched.displaySize, prefetched.framing);
    prefetched.picture = kv::Picture();
}

void MotionRenderer::setupWith(const std::shared_ptr<PhotoLineItem> &item, int type, const PrefetchedPicture *prefetched)
{
    if (!item) {
        clear();
        return;
    }
    // The picture comes from the record (and may decode and reduce); made outside our own lock.
    const MotionFraming framing = item->oMotionStatusItem()->snapshot();
    const QSizeF display = szDisplaySize();
    const double scale = decodeScale(*item, type, display, framing);
    const bool madeAhead = prefetched && prefetched->kept && prefetched->framing == framing
        && matches(*prefetched, *item, type, scale);
    const KeptPicture kept = madeAhead ? *prefetched->kept
                                       : keptPicture(itemPicture(item, type, scale, prefetched), type, display, framing);
    const double duration = item->oMotionItem()->dDuration();

    std::lock_guard<std::mutex> lock(m_);
    oCurrentPhotoLineItem_ = item;
    makeMaskImageWith(*item);
    takePicture(kept);
    dDuration_ = duration;
    if (displayUsable(szDisplaySize_) && !cimgDisplayImage_.isNull())
        setupMotionStatus(framing.sMotionStatusStart, framing.sMotionStatusEnd);
}

void MotionRenderer::updateVideoFrameAtTime(double time, const std::shared_ptr<PhotoLineItem> &item, int type)
{
    if (!item || (type != RenderType_Source && type != RenderType_Preview))
        return;
    const kv::Picture picture = type == RenderType_Source ? item->sourceMotionCIImageAtTime(time)
                                                          : item->smallMotionCIImageAtTime(time);
    std::lock_guard<std::mutex> lock(m_);
    takePicture(fromOrigin(picture));
}

QPointF MotionRenderer::centerForRatioLocked(double r) const
{
    r = clampProgress(r);
    return pntCenterStart_ + (pntCenterEnd_ - pntCenterStart_) * r;
}

double MotionRenderer::imageZoomForRatioLocked(double r) const
{
    r = clampProgress(r);
    return dImageZoomEnd_ + (dImageZoomStart_ - dImageZoomEnd_) * r;
}

double MotionRenderer::preResizeRatioLocked() const
{
    return fillRatio(szDisplaySize_, szImageSize_);
}

QTransform MotionRenderer::pictureTransformLocked(double r) const
{
    const double W = szDisplaySize_.width(), H = szDisplaySize_.height();
    const double w = szImageSize_.width(), h = szImageSize_.height();
    const double z = imageZoomForRatioLocked(r) * preResizeRatioLocked();
    const QPointF c = centerForRatioLocked(r);
    const double ux = (c.x() + 1) * 0.5, uy = (c.y() + 1) * 0.5;
    // Scale about the origin, then bring the framing's centre to the frame's centre.
    return QTransform::fromScale(z, z) * QTransform::fromTranslate(W * 0.5 - w * z * ux, H * 0.5 - h * z * uy);
}

kv::Picture MotionRenderer::snapshotCIImageAtTime(double progress) const
{
    std::lock_guard<std::mutex> lock(m_);
    const QSizeF size = szDisplaySize_;
    if (!displayUsable(size))
        return kv::Picture();
    const QRectF frame(0, 0, size.width(), size.height());
    // No picture (a file that cannot be read, a clip frame that cannot be decoded): black.
    if (cimgDisplayImage_.isNull())
        return opaqueBlack().cropped(frame);

    kv::Picture picture = cimgDisplayImage_.transformed(pictureTransformLocked(progress)).sourceOver(opaqueBlack());
    if (!cimgMaskImage_.isNull())
        picture = picture.sourceIn(cimgMaskImage_).sourceOver(opaqueBlack());
    // The frame's edge pixels are sharpened against copies of themselves: against the
    // transparent outside of the cropped frame they would come out lighter, a line around
    // every frame (which a transition sharpens again into a light and a dark line).
    return picture.cropped(frame)
        .clampedToExtent()
        .applyingFilter(QStringLiteral("CISharpenLuminance"), QVariantMap{{QStringLiteral("inputSharpness"), 0.4}})
        .cropped(frame);
}

QPointF MotionRenderer::centerForRatio(double r) const
{
    std::lock_guard<std::mutex> lock(m_);
    return centerForRatioLocked(r);
}

double MotionRenderer::imageZoomForRatio(double r) const
{
    std::lock_guard<std::mutex> lock(m_);
    return imageZoomForRatioLocked(r);
}

double MotionRenderer::preResizeRatio() const
{
    std::lock_guard<std::mutex> lock(m_);
    return preResizeRatioLocked();
}

QTransform MotionRenderer::pictureTransformForRatio(double r) const
{
    std::lock_guard<std::mutex> lock(m_);
    return pictureTransformLocked(r);
}

QSizeF MotionRenderer::szDisplaySize() const
{
    std::lock_guard<std::mutex> lock(m_);
    return szDisplaySize_;
}

void MotionRenderer::setSzDisplaySize(const QSizeF &size)
{
    std::lock_guard<std::mutex> lock(m_);
    szDisplaySize_ = size;
}

kv::Picture MotionRenderer::cimgMaskImage() const
{
    std::lock_guard<std::mutex> lock(m_);
    return cimgMaskImage_;
}

kv::Picture MotionRenderer::cimgDisplayImage() const
{
    std::lock_guard<std::mutex> lock(m_);
    return cimgDisplayImage_;
}

QSizeF MotionRenderer::szImageSize() const
{
    std::lock_guard<std::mutex> lock(m_);
    return szImageSize_;
}

double MotionRenderer::dDuration() const
{
    std::lock_guard<std::mutex> lock(m_);
    return dDuration_;
}

std::shared_ptr<PhotoLineItem> MotionRenderer::oCurrentPhotoLineItem() const
{
    std::lock_guard<std::mutex> lock(m_);
    return oCurrentPhotoLineItem_;
}

QPointF MotionRenderer::pntCenterStart() const
{
    std::lock_guard<std::mutex> lock(m_);
    return pntCenterStart_;
}

double MotionRenderer::dImageZoomStart() const
{
    std::lock_guard<std::mutex> lock(m_);
    return dImageZoomStart_;
}

QPointF MotionRenderer::pntCenterEnd() const
{
    std::lock_guard<std::mutex> lock(m_);
    return pntCenterEnd_;
}

double MotionRenderer::dImageZoomEnd() const
{
    std::lock_guard<std::mutex> lock(m_);
    return dImageZoomEnd_;
}

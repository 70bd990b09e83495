/*
 * Holds the crop of a picture and saves it with the project data. The values sit in one CropValues
 * behind a mutex; reading, testing and encoding go through snapshot(), so they see one consistent
 * set.
 */
#include "timeline/model/ImageCropItem.h"

#include <cmath>

KV_REGISTER_CODING_CLASS(ImageCropItem);

namespace {
const QString kRotation = QStringLiteral("ICI_RotationDegree");
const QString kCenterX = QStringLiteral("ICI_CenterXRatio");
const QString kCenterY = QStringLiteral("ICI_CenterYRatio");
const QString kWidth = QStringLiteral("ICI_WidthRatio");
const QString kHeight = QStringLiteral("ICI_HeightRatio");
const QString kFree = QStringLiteral("ICI_IsFreeCroped");
constexpr double kTolerance = 0.001;
} // namespace

bool ImageCropItem::compareFloat(double a, double equalTo, double tolerance)
{
    // The sign of the tolerance is dropped, since a negative one would make the range empty. NaN
    // fails both comparisons, so a NaN ratio counts as cropped.
    const double t = std::fabs(tolerance);
    return equalTo - t <= a && a <= equalTo + t;
}

bool CropValues::isCropped() const
{
    return !(ImageCropItem::compareFloat(dCenterXRatio, 0.5, kTolerance)
             && ImageCropItem::compareFloat(dCenterYRatio, 0.5, kTolerance)
             && ImageCropItem::compareFloat(dWidthRatio, 1, kTolerance)
             && ImageCropItem::compareFloat(dHeightRatio, 1, kTolerance));
}

ImageCropItem::ImageCropItem()
{
    standardize();
}

void ImageCropItem::standardize()
{
    // The rotation is deliberately absent from the list below: a reset of the crop keeps the turn.
    std::lock_guard<std::mutex> lock(m_);
    v_.dCenterXRatio = 0.5;
    v_.dCenterYRatio = 0.5;
    v_.dWidthRatio = 1;
    v_.dHeightRatio = 1;
    v_.bIsFreeCroped = true;
}

bool ImageCropItem::isCropped() const
{
    return snapshot().isCropped();
}

CropValues ImageCropItem::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_);
    return v_;
}

void ImageCropItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    const CropValues v = snapshot();
    coder.encodeInt(v.enumRotationDegree, kRotation);
    coder.encodeDouble(v.dCenterXRatio, kCenterX);
    coder.encodeDouble(v.dCenterYRatio, kCenterY);
    coder.encodeDouble(v.dWidthRatio, kWidth);
    coder.encodeDouble(v.dHeightRatio, kHeight);
    coder.encodeBool(v.bIsFreeCroped, kFree);
}

bool ImageCropItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    CropValues v;
    const qint64 rotation = coder.decodeInt(kRotation);
    // Brings any stored number into 0 to 3, also a negative one: -1 gives (-1 + 4) % 4 = 3, and 5
    // gives 1.
    v.enumRotationDegree = qint32(((rotation % 4) + 4) % 4);
    v.dCenterXRatio = coder.decodeDouble(kCenterX);
    v.dCenterYRatio = coder.decodeDouble(kCenterY);
    v.dWidthRatio = coder.decodeDouble(kWidth);
    v.dHeightRatio = coder.decodeDouble(kHeight);
    v.bIsFreeCroped = coder.decodeBool(kFree);
    // Leaving here keeps the old crop, as v_ has not been touched yet.
    if (coder.failed())
        return false;
    std::lock_guard<std::mutex> lock(m_);
    v_ = v;
    return true;
}

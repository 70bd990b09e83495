// The crop of a picture shown inside a slideshow: the quarter-turn applied first, then the crop
// rectangle as fractions of the turned picture (centre from the bottom-left, y up), and whether
// the crop frame may take any proportion.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/RecordSupport.h"

#include <memory>
#include <mutex>

// All fields, read together.
struct CropValues {
    qint32 enumRotationDegree = 0;
    double dCenterXRatio = 0.5;
    double dCenterYRatio = 0.5;
    double dWidthRatio = 1;
    double dHeightRatio = 1;
    bool bIsFreeCroped = true;

    // NO when the four ratios are (0.5, 0.5, 1, 1) within 0.001 each.
    bool isCropped() const;
};

class ImageCropItem : public kv::Coding
{
public:
    ImageCropItem(); // init: standardize, step 0
    static std::shared_ptr<ImageCropItem> create() { return std::make_shared<ImageCropItem>(); }

    QString className() const override { return QStringLiteral("ImageCropItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // YES when b - |t| <= a <= b + |t|.
    static bool compareFloat(double a, double equalTo, double tolerance);

    // Centre (0.5, 0.5), size (1, 1), free crop; the rotation step stays.
    void standardize();
    bool isCropped() const;
    CropValues snapshot() const;

    KV_RECORD_PROPERTY(qint32, enumRotationDegree, setEnumRotationDegree, v_.enumRotationDegree)
    KV_RECORD_PROPERTY(double, dCenterXRatio, setDCenterXRatio, v_.dCenterXRatio)
    KV_RECORD_PROPERTY(double, dCenterYRatio, setDCenterYRatio, v_.dCenterYRatio)
    KV_RECORD_PROPERTY(double, dWidthRatio, setDWidthRatio, v_.dWidthRatio)
    KV_RECORD_PROPERTY(double, dHeightRatio, setDHeightRatio, v_.dHeightRatio)
    KV_RECORD_PROPERTY(bool, bIsFreeCroped, setBIsFreeCroped, v_.bIsFreeCroped)

private:
    mutable std::mutex m_;
    CropValues v_;
};

// The rectangle of the output frame in which a picture is visible, as fractions of the frame
// (x, y from the bottom-left, y up).
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/RecordSupport.h"

#include <QVariantMap>

#include <memory>
#include <mutex>

struct MaskValues {
    double dX = 0;
    double dY = 0;
    double dWidth = 1;
    double dHeight = 1;

    // NO only for exactly (0, 0, 1, 1); YES otherwise, also for a value that is not a number.
    bool isMasked() const { return !(dX == 0 && dY == 0 && dWidth == 1 && dHeight == 1); }
};

class MaskItem : public kv::Coding
{
public:
    MaskItem() = default; // init: 0, 0, 1, 1
    static std::shared_ptr<MaskItem> create() { return std::make_shared<MaskItem>(); }

    QString className() const override { return QStringLiteral("MaskItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // x, y, width, height from "X", "Y", "Width", "Height" (a missing number gives 0).
    void keepTheSameFrom(const QVariantMap &info);
    QVariantMap makeInfoDictionary() const;
    bool isMasked() const;
    MaskValues snapshot() const;
    void setValues(const MaskValues &values);

    KV_RECORD_PROPERTY(double, dX, setDX, v_.dX)
    KV_RECORD_PROPERTY(double, dY, setDY, v_.dY)
    KV_RECORD_PROPERTY(double, dWidth, setDWidth, v_.dWidth)
    KV_RECORD_PROPERTY(double, dHeight, setDHeight, v_.dHeight)

private:
    mutable std::mutex m_;
    MaskValues v_;
};

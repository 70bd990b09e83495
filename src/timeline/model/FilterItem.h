// The colour adjustment of a still image or a clip: saturation, brightness and contrast as the
// colour-controls filter takes them. (1, 0, 1) is neutral and leaves the picture untouched.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/RecordSupport.h"

#include <memory>
#include <mutex>

struct FilterValues {
    double dSaturation = 1;
    double dBrightness = 0;
    double dContrast = 1;

    bool isNeutral() const { return dSaturation == 1 && dBrightness == 0 && dContrast == 1; }
};

class FilterItem : public kv::Coding
{
public:
    FilterItem() = default; // init: 1, 0, 1
    static std::shared_ptr<FilterItem> create() { return std::make_shared<FilterItem>(); }

    QString className() const override { return QStringLiteral("FilterItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    FilterValues snapshot() const;

    KV_RECORD_PROPERTY(double, dSaturation, setDSaturation, v_.dSaturation)
    KV_RECORD_PROPERTY(double, dBrightness, setDBrightness, v_.dBrightness)
    KV_RECORD_PROPERTY(double, dContrast, setDContrast, v_.dContrast)

private:
    mutable std::mutex m_;
    FilterValues v_;
};

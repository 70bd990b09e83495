// The slideshow template of a slideshow slot and its per-photo timing.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/RecordSupport.h"
#include "timeline/model/TemplateDicInfo.h"

#include <QString>

#include <memory>
#include <mutex>

struct SlideshowValues {
    QString strSlideshowName;
    QString strValidIndexsName;
    double dDuration = 5;
    double dStandardDuration = 5;
    double dMaxDuration = 20;
    double dFirstRatio = 1;
    double dLastRatio = 1;
    double dVideoStartRatio = 0.5;
};

class SlideshowItem : public kv::Coding
{
public:
    SlideshowItem() = default;
    static std::shared_ptr<SlideshowItem> create() { return std::make_shared<SlideshowItem>(); }

    QString className() const override { return QStringLiteral("SlideshowItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    RenderInfoDic slideshowRenderInfoDic() const;
    RenderInfoDic validIndexsRenderInfoDic() const;
    // Takes a slideshow template: names, per-photo and standard duration from "NormalDuration"
    // (a missing or unusable one keeps both), the three ratios (missing ones take the defaults
    // 1, 1 and 0.5; negative ones 0).
    void applyTemplate(const TemplateDicInfo &info);
    SlideshowValues snapshot() const;

    KV_RECORD_PROPERTY(QString, strSlideshowName, setStrSlideshowName, v_.strSlideshowName)
    KV_RECORD_PROPERTY(QString, strValidIndexsName, setStrValidIndexsName, v_.strValidIndexsName)
    KV_RECORD_PROPERTY(double, dDuration, setDDuration, v_.dDuration)
    KV_RECORD_PROPERTY(double, dStandardDuration, setDStandardDuration, v_.dStandardDuration)
    KV_RECORD_PROPERTY(double, dMaxDuration, setDMaxDuration, v_.dMaxDuration)
    KV_RECORD_PROPERTY(double, dFirstRatio, setDFirstRatio, v_.dFirstRatio)
    KV_RECORD_PROPERTY(double, dLastRatio, setDLastRatio, v_.dLastRatio)
    KV_RECORD_PROPERTY(double, dVideoStartRatio, setDVideoStartRatio, v_.dVideoStartRatio)

private:
    mutable std::mutex m_;
    SlideshowValues v_;
};

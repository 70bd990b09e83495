// The timing of a picture's pan and zoom: the motion template, how long the picture shows,
// when the movement comes to rest and how long it accelerates and slows down, with a second,
// edited copy of the timing that the motion panel works on.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/RecordSupport.h"

#include <QString>

#include <memory>
#include <mutex>

// The working values a renderer uses, read together.
struct MotionTiming {
    QString strMotionName;
    double dDuration = 5;
    double dFadeInDuration = 1;
    double dFadeOutDuration = 1;
    double dMotionEndAt = 5;
};

class MotionItem : public kv::Coding
{
public:
    MotionItem(); // init: type 0, no name, maximum 20 s, duration 5 s, then standardize
    static std::shared_ptr<MotionItem> create() { return std::make_shared<MotionItem>(); }

    QString className() const override { return QStringLiteral("MotionItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // Fades to 1 s each, stop time to the duration; copies the working values to the edited ones.
    void standardize();
    // Takes the edited values into the working ones: duration at least 0.1 s, the stop time
    // within [0, duration], the acceleration within [0, stop time], the slowing within
    // [0, stop time - acceleration].
    void checkMotionInfo();
    void makeMotionCustom();
    void makeMotionUpToDown();
    void makeMotionDownToUp();

    // All working values at once.
    MotionTiming snapshot() const;

    KV_RECORD_PROPERTY(qint32, enumMotionType, setEnumMotionType, enumMotionType_)
    KV_RECORD_PROPERTY(QString, strMotionName, setStrMotionName, strMotionName_)
    KV_RECORD_PROPERTY(double, dMaxDuration, setDMaxDuration, dMaxDuration_)
    KV_RECORD_PROPERTY(double, dDuration, setDDuration, dDuartion_)
    KV_RECORD_PROPERTY(double, dFadeInDuration, setDFadeInDuration, dFadeInDuration_)
    KV_RECORD_PROPERTY(double, dFadeOutDuration, setDFadeOutDuration, dFadeOutDuration_)
    KV_RECORD_PROPERTY(double, dMotionEndAt, setDMotionEndAt, dMotionEndAt_)
    KV_RECORD_PROPERTY(double, dUIDuration, setDUIDuration, dUIDuration_)
    KV_RECORD_PROPERTY(double, dUIFadeInDuration, setDUIFadeInDuration, dUIFadeInDuration_)
    KV_RECORD_PROPERTY(double, dUIFadeOutDuration, setDUIFadeOutDuration, dUIFadeOutDuration_)
    KV_RECORD_PROPERTY(double, dUIMotionEndAt, setDUIMotionEndAt, dUIMotionEndAt_)

private:
    void standardizeLocked();

    mutable std::mutex m_;
    qint32 enumMotionType_ = 0;
    QString strMotionName_;
    double dMaxDuration_ = 20;
    double dDuartion_ = 5;
    double dFadeInDuration_ = 1;
    double dFadeOutDuration_ = 1;
    double dMotionEndAt_ = 5;
    double dUIDuration_ = 5;
    double dUIFadeInDuration_ = 1;
    double dUIFadeOutDuration_ = 1;
    double dUIMotionEndAt_ = 5;
};

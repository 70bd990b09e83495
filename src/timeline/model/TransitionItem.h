// The transition that leads into a slot from the slot before it: template name, length and
// whether it is used.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/RecordSupport.h"

#include <QString>

#include <memory>
#include <mutex>

struct TransitionValues {
    QString strTransitionName;
    double dDuration = 3;
    bool bBeUsed = true;
};

class TransitionItem : public kv::Coding
{
public:
    TransitionItem() = default; // init: no name, 3 s, used
    static std::shared_ptr<TransitionItem> create() { return std::make_shared<TransitionItem>(); }

    QString className() const override { return QStringLiteral("TransitionItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    TransitionValues snapshot() const;

    KV_RECORD_PROPERTY(QString, strTransitionName, setStrTransitionName, v_.strTransitionName)
    double dDuration() const;
    // Negative and non-finite lengths are stored as 0.
    void setDDuration(const double &seconds);
    KV_RECORD_PROPERTY(bool, bBeUsed, setBBeUsed, v_.bBeUsed)

private:
    mutable std::mutex m_;
    TransitionValues v_;
};

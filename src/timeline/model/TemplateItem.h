// The text template of a title and its timing: how long the title shows and how long its
// entry and exit movements take.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/RecordSupport.h"

#include <QString>

#include <memory>
#include <mutex>

struct TemplateValues {
    QString strTemplateName;
    double dDuration = 6;
    double dMoveInDuration = 1;
    double dMoveOutDuration = 1;
};

class TemplateItem : public kv::Coding
{
public:
    TemplateItem() = default; // init: no name, 6 s, then standardize
    static std::shared_ptr<TemplateItem> create() { return std::make_shared<TemplateItem>(); }

    QString className() const override { return QStringLiteral("TemplateItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // Move-in and move-out back to 1 s each.
    void standardize();
    TemplateValues snapshot() const;

    KV_RECORD_PROPERTY(QString, strTemplateName, setStrTemplateName, v_.strTemplateName)
    double dDuration() const;
    // A title lasts at least 0.1 s: shorter, negative or non-finite lengths are raised to it.
    void setDDuration(const double &seconds);
    double dMoveInDuration() const;
    void setDMoveInDuration(const double &seconds); // negative lengths are stored as 0
    double dMoveOutDuration() const;
    void setDMoveOutDuration(const double &seconds);

    static constexpr double kDefaultDuration = 6;

private:
    mutable std::mutex m_;
    TemplateValues v_;
};

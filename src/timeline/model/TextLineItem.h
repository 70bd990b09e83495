// One title of the text track: its words and look (TextItem), its text template and timing
// (TemplateItem), and where its centre stands as fractions of the placement area.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/RecordSupport.h"
#include "timeline/model/TemplateDicInfo.h"
#include "timeline/model/TemplateItem.h"
#include "timeline/model/TextItem.h"

#include <memory>
#include <mutex>

class TextLineItem : public kv::Coding
{
public:
    TextLineItem(); // init: default text and template, position (0.5, 0.5)
    static std::shared_ptr<TextLineItem> itemWithText(const QString &text);

    QString className() const override { return QStringLiteral("TextLineItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // YES exactly for "QuartzType_Text".
    bool canAcceptInfoDic(const TemplateDicInfo &info) const;
    // Standardizes the template timing and takes the template's name; the duration stays.
    void updateTheInfoDic(const TemplateDicInfo &info);
    QString textContent() const;
    void setRenderDuration(double seconds);
    double rendertDuration() const;
    RenderInfoDic textRenderInfoDic() const;
    QString templateName() const;

    std::shared_ptr<TextItem> oTextItem() const;
    void setOTextItem(const std::shared_ptr<TextItem> &item);
    std::shared_ptr<TemplateItem> oTemplateItem() const;
    void setOTemplateItem(const std::shared_ptr<TemplateItem> &item);
    KV_RECORD_PROPERTY(double, dPositionX, setDPositionX, dPositionX_)
    KV_RECORD_PROPERTY(double, dPositionY, setDPositionY, dPositionY_)

private:
    mutable std::mutex m_;
    std::shared_ptr<TextItem> oTextItem_;
    std::shared_ptr<TemplateItem> oTemplateItem_;
    double dPositionX_ = 0.5;
    double dPositionY_ = 0.5;
};

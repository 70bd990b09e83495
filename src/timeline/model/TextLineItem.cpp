/*
 * Joins a text record and a template record with a position, and forwards most calls to one of the
 * two. The item's mutex guards which records it holds and the position, not what is inside the
 * records. A forwarding method therefore copies the shared pointer under the lock, and the call on
 * the record runs after the lock is released.
 */
#include "timeline/model/TextLineItem.h"

KV_REGISTER_CODING_CLASS(TextLineItem);

namespace {
const QString kTextItem = QStringLiteral("SI_TextItem");
const QString kTemplateItem = QStringLiteral("SI_TemplateItem");
const QString kPositionX = QStringLiteral("SI_PositionX");
const QString kPositionY = QStringLiteral("SI_PositionY");
const QString kTextType = QStringLiteral("QuartzType_Text");
} // namespace

// Both pointers are set from the start and stay non-null: the setters replace null with a new
// default record, and decoding skips a missing one. The other methods rely on this and use them
// without a check.
TextLineItem::TextLineItem() : oTextItem_(TextItem::create()), oTemplateItem_(TemplateItem::create()) {}

std::shared_ptr<TextLineItem> TextLineItem::itemWithText(const QString &text)
{
    auto item = std::make_shared<TextLineItem>();
    item->oTextItem()->setStrContent(text);
    return item;
}

bool TextLineItem::canAcceptInfoDic(const TemplateDicInfo &info) const
{
    return info.value(TemplateKeys::QuartzType).toString() == kTextType;
}

void TextLineItem::updateTheInfoDic(const TemplateDicInfo &info)
{
    // One pointer is held for both calls, so they change the same template even if another thread
    // replaces the item's template in between.
    const std::shared_ptr<TemplateItem> item = oTemplateItem();
    item->standardize();
    item->setStrTemplateName(info.value(TemplateKeys::QuartzName).toString());
}

QString TextLineItem::textContent() const
{
    return oTextItem()->strContent();
}

void TextLineItem::setRenderDuration(double seconds)
{
    oTemplateItem()->setDDuration(seconds);
}

double TextLineItem::rendertDuration() const
{
    return oTemplateItem()->dDuration();
}

RenderInfoDic TextLineItem::textRenderInfoDic() const
{
    RenderInfoDic info{{TemplateKeys::QuartzType, kTextType}};
    const QString name = templateName();
    // A null name leaves the key out altogether, while an empty but non-null name is still
    // inserted.
    if (!name.isNull())
        info.insert(TemplateKeys::QuartzName, name);
    return info;
}

QString TextLineItem::templateName() const
{
    return oTemplateItem()->strTemplateName();
}

std::shared_ptr<TextItem> TextLineItem::oTextItem() const
{
    std::lock_guard<std::mutex> lock(m_);
    return oTextItem_;
}

void TextLineItem::setOTextItem(const std::shared_ptr<TextItem> &item)
{
    std::lock_guard<std::mutex> lock(m_);
    // The record is shared with the caller, not copied, so later changes made through the caller's
    // pointer show here too.
    oTextItem_ = item ? item : TextItem::create();
}

std::shared_ptr<TemplateItem> TextLineItem::oTemplateItem() const
{
    std::lock_guard<std::mutex> lock(m_);
    return oTemplateItem_;
}

void TextLineItem::setOTemplateItem(const std::shared_ptr<TemplateItem> &item)
{
    std::lock_guard<std::mutex> lock(m_);
    oTemplateItem_ = item ? item : TemplateItem::create();
}

void TextLineItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    std::shared_ptr<TextItem> text;
    std::shared_ptr<TemplateItem> templ;
    double x, y;
    {
        // Both pointers and both coordinates are taken under one lock, so x and y belong together.
        // The records are encoded after it is released, so this mutex is not held while their own
        // encoders run.
        std::lock_guard<std::mutex> lock(m_);
        text = oTextItem_;
        templ = oTemplateItem_;
        x = dPositionX_;
        y = dPositionY_;
    }
    coder.encodeObject(text, kTextItem);
    coder.encodeObject(templ, kTemplateItem);
    coder.encodeDouble(x, kPositionX);
    coder.encodeDouble(y, kPositionY);
}

bool TextLineItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    auto text = coder.decodeObjectOfClass<TextItem>(kTextItem);
    auto templ = coder.decodeObjectOfClass<TemplateItem>(kTemplateItem);
    const double x = coder.decodeDouble(kPositionX);
    const double y = coder.decodeDouble(kPositionY);
    // Checked before any member is touched, so a failed decode leaves the item whole.
    if (coder.failed())
        return false;
    std::lock_guard<std::mutex> lock(m_);
    // A missing text or template record keeps its defaults (a title always has both).
    if (text)
        oTextItem_ = text;
    if (templ)
        oTemplateItem_ = templ;
    // Unlike the two records, the position has no fallback to the earlier value: whatever was
    // decoded replaces it.
    dPositionX_ = x;
    dPositionY_ = y;
    return true;
}

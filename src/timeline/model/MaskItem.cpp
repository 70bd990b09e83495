/*
 * Keeps the visible rectangle of a picture and converts it to and from a template dictionary and
 * the archive. Both inputs fill a local MaskValues and store it through setValues(), and outputs
 * start from snapshot(), so no reader sees a half-changed rectangle.
 */
#include "timeline/model/MaskItem.h"

#include "timeline/model/TemplateDicInfo.h"

KV_REGISTER_CODING_CLASS(MaskItem);

namespace {
const QString kX = QStringLiteral("MI_X");
const QString kY = QStringLiteral("MI_Y");
const QString kWidth = QStringLiteral("MI_Width");
const QString kHeight = QStringLiteral("MI_Height");
} // namespace

void MaskItem::keepTheSameFrom(const QVariantMap &info)
{
    // The fallback is 0 for the sizes too, not the default of 1: an empty dictionary gives (0, 0,
    // 0, 0), which isMasked() reports as masked.
    MaskValues v;
    v.dX = record_support::numberOr(info, TemplateKeys::X, 0);
    v.dY = record_support::numberOr(info, TemplateKeys::Y, 0);
    v.dWidth = record_support::numberOr(info, TemplateKeys::Width, 0);
    v.dHeight = record_support::numberOr(info, TemplateKeys::Height, 0);
    setValues(v);
}

QVariantMap MaskItem::makeInfoDictionary() const
{
    const MaskValues v = snapshot();
    return QVariantMap{{TemplateKeys::X, v.dX},
                       {TemplateKeys::Y, v.dY},
                       {TemplateKeys::Width, v.dWidth},
                       {TemplateKeys::Height, v.dHeight}};
}

bool MaskItem::isMasked() const
{
    return snapshot().isMasked();
}

MaskValues MaskItem::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_);
    return v_;
}

void MaskItem::setValues(const MaskValues &values)
{
    std::lock_guard<std::mutex> lock(m_);
    v_ = values;
}

void MaskItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    const MaskValues v = snapshot();
    coder.encodeDouble(v.dX, kX);
    coder.encodeDouble(v.dY, kY);
    coder.encodeDouble(v.dWidth, kWidth);
    coder.encodeDouble(v.dHeight, kHeight);
}

bool MaskItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    MaskValues v;
    v.dX = coder.decodeDouble(kX);
    v.dY = coder.decodeDouble(kY);
    v.dWidth = coder.decodeDouble(kWidth);
    v.dHeight = coder.decodeDouble(kHeight);
    // Checked before setValues(), so a failed read leaves the present rectangle in place.
    if (coder.failed())
        return false;
    setValues(v);
    return true;
}

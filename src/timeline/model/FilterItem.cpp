/*
 * Stores and restores the three colour values under their archive keys. Readers and the coder work
 * on copies taken under the mutex, so the values always belong together.
 */
#include "timeline/model/FilterItem.h"

KV_REGISTER_CODING_CLASS(FilterItem);

namespace {
const QString kSaturation = QStringLiteral("FI_Saturation");
const QString kBrightness = QStringLiteral("FI_Brightness");
const QString kContrast = QStringLiteral("FI_Contrast");
} // namespace

FilterValues FilterItem::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_);
    return v_;
}

void FilterItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    const FilterValues v = snapshot();
    coder.encodeDouble(v.dSaturation, kSaturation);
    coder.encodeDouble(v.dBrightness, kBrightness);
    coder.encodeDouble(v.dContrast, kContrast);
}

bool FilterItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    FilterValues v;
    v.dSaturation = coder.decodeDouble(kSaturation);
    v.dBrightness = coder.decodeDouble(kBrightness);
    v.dContrast = coder.decodeDouble(kContrast);
    // v_ is replaced only after all three values were read, so a failed decode leaves the item as
    // it was.
    if (coder.failed())
        return false;
    std::lock_guard<std::mutex> lock(m_);
    v_ = v;
    return true;
}

/*
 * Holds a slideshow slot's template names and per-photo timing in one mutex-guarded struct, which
 * is filled from a template dictionary or an archive and read back as a snapshot or as render
 * requests. applyTemplate edits the live values in place under the lock, while initWithCoder
 * builds a separate struct and stores it only once decoding has succeeded. Both paths keep the
 * per-photo and standard durations at or above kMinimumDuration when the incoming number is
 * unusable, because other code divides by them.
 */
#include "timeline/model/SlideshowItem.h"

#include <QDebug>

KV_REGISTER_CODING_CLASS(SlideshowItem);

using record_support::kMinimumDuration;
using record_support::nonNegative;

namespace {
const QString kName = QStringLiteral("SI_SlideName");
const QString kIndexName = QStringLiteral("SI_IndexName");
const QString kDuration = QStringLiteral("SI_SlideDuration");
const QString kBest = QStringLiteral("SI_BestDuration");
const QString kMax = QStringLiteral("SI_MaxDuration");
const QString kFirst = QStringLiteral("SI_FirstRatio");
const QString kLast = QStringLiteral("SI_LastRatio");
const QString kVideoStart = QStringLiteral("SI_VideoStartRatio");

// A null string is archived as an invalid QVariant rather than as empty text. The difference does
// not survive a round trip, since initWithCoder turns every empty name back into a null string.
QVariant optionalString(const QString &s)
{
    return s.isNull() ? QVariant() : QVariant(s);
}
} // namespace

// Copies all fields under one lock, so the names and durations belong to the same moment;
// encodeWithCoder can then archive the copy without holding the mutex.
SlideshowValues SlideshowItem::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_);
    return v_;
}

RenderInfoDic SlideshowItem::slideshowRenderInfoDic() const
{
    return makeRenderInfoDic(QStringLiteral("QuartzType_Slideshow"), strSlideshowName());
}

RenderInfoDic SlideshowItem::validIndexsRenderInfoDic() const
{
    return makeRenderInfoDic(kQuartzTypeIndexsString, strValidIndexsName());
}

void SlideshowItem::applyTemplate(const TemplateDicInfo &info)
{
    // Supplies the fallback ratios from the struct's own initialisers, so the defaults are written
    // in one place.
    const SlideshowValues defaults;
    std::lock_guard<std::mutex> lock(m_);
    v_.strSlideshowName = info.value(TemplateKeys::QuartzName).toString();
    v_.strValidIndexsName = info.value(TemplateKeys::QuartzIndex).toString();
    const auto normal = record_support::numberForKey(info, TemplateKeys::NormalDuration);
    // One usable number sets both durations: a NormalDuration of 8 gives 8 and 8. dMaxDuration is
    // left alone by this method.
    if (normal && *normal >= kMinimumDuration) {
        v_.dDuration = *normal;
        v_.dStandardDuration = *normal;
    } else {
        qWarning() << "Slideshow template" << v_.strSlideshowName
                   << "has no usable NormalDuration; the per-photo duration stays" << v_.dDuration;
        // Written as a negated >= so that NaN, which fails every comparison, is replaced too.
        if (!(v_.dStandardDuration >= kMinimumDuration))
            v_.dStandardDuration = v_.dDuration;
    }
    v_.dFirstRatio = nonNegative(record_support::numberOr(info, TemplateKeys::FirstRatio, defaults.dFirstRatio));
    v_.dLastRatio = nonNegative(record_support::numberOr(info, TemplateKeys::LastRatio, defaults.dLastRatio));
    v_.dVideoStartRatio = nonNegative(record_support::numberOr(info, TemplateKeys::VideoStartRatio, defaults.dVideoStartRatio));
}

void SlideshowItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    const SlideshowValues v = snapshot();
    coder.encodeObject(optionalString(v.strSlideshowName), kName);
    coder.encodeObject(optionalString(v.strValidIndexsName), kIndexName);
    coder.encodeDouble(v.dDuration, kDuration);
    coder.encodeDouble(v.dStandardDuration, kBest);
    coder.encodeDouble(v.dMaxDuration, kMax);
    coder.encodeDouble(v.dFirstRatio, kFirst);
    coder.encodeDouble(v.dLastRatio, kLast);
    coder.encodeDouble(v.dVideoStartRatio, kVideoStart);
}

// Works on a local struct throughout; when it returns false the record still has its former
// values.
bool SlideshowItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    SlideshowValues v;
    v.strSlideshowName = coder.decodeString(kName);
    v.strValidIndexsName = coder.decodeString(kIndexName);
    v.dDuration = coder.decodeDouble(kDuration);
    v.dStandardDuration = coder.decodeDouble(kBest);
    v.dMaxDuration = coder.decodeDouble(kMax);
    v.dFirstRatio = nonNegative(coder.decodeDouble(kFirst));
    v.dLastRatio = nonNegative(coder.decodeDouble(kLast));
    v.dVideoStartRatio = nonNegative(coder.decodeDouble(kVideoStart));
    // One check after the last read covers all eight fields, and it comes before the repairs so
    // that a failed archive is not patched up with defaults.
    if (coder.failed())
        return false;
    if (v.strSlideshowName.isEmpty())
        v.strSlideshowName = QString();
    if (v.strValidIndexsName.isEmpty())
        v.strValidIndexsName = QString();
    // The per-photo and standard durations are divided by: missing or zero ones are refused.
    if (!(v.dDuration >= kMinimumDuration)) {
        qWarning() << "SlideshowItem: archived per-photo duration" << v.dDuration << "replaced by 5";
        v.dDuration = 5;
    }
    // Must follow the repair above, since it copies the per-photo duration: archived 0 and 0
    // become 5 and 5, while 8 and 0 become 8 and 8.
    if (!(v.dStandardDuration >= kMinimumDuration))
        v.dStandardDuration = v.dDuration;
    // A missing maximum becomes 20, or the per-photo duration if that is longer: 5 gives 20, 30
    // gives 30.
    if (!(v.dMaxDuration > 0))
        v.dMaxDuration = std::max(20.0, v.dDuration);
    std::lock_guard<std::mutex> lock(m_);
    v_ = v;
    return true;
}

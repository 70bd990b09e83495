/*
 * Keeps a motion's timing in two sets: the values being edited (the UI fields) and the working
 * ones that snapshot() hands out. checkMotionInfo() carries the edited set over to the working one
 * after limiting it, while standardizeLocked() goes the other way and resets the edited set from
 * the working one. Both sets are archived, and decoding repairs unusable lengths. One mutex guards
 * the fields in the methods that lock here.
 */
#include "timeline/model/MotionItem.h"

#include <QDebug>

#include <algorithm>

KV_REGISTER_CODING_CLASS(MotionItem);

using record_support::kMinimumDuration;
using record_support::nonNegative;

namespace {
const QString kType = QStringLiteral("MI_MotionType");
const QString kName = QStringLiteral("MI_MotionName");
const QString kMax = QStringLiteral("MI_MaximumDuration");
const QString kWhole = QStringLiteral("MI_WholeDuration");
const QString kFadeIn = QStringLiteral("MI_FadeInDuration");
const QString kFadeOut = QStringLiteral("MI_FadeOutDuration");
const QString kEndAt = QStringLiteral("MI_FadeOutEndAt");
const QString kUIDuration = QStringLiteral("MI_UIDuration");
const QString kUIFadeIn = QStringLiteral("MI_UIFadeInDuration");
const QString kUIFadeOut = QStringLiteral("MI_UIFadeOutDuration");
const QString kUIEndAt = QStringLiteral("MI_UIMotionEndAt");
constexpr double kDefaultDuration = 5;
constexpr double kDefaultMaximum = 20;
} // namespace

MotionItem::MotionItem()
{
    std::lock_guard<std::mutex> lock(m_);
    standardizeLocked();
}

// The caller must already hold m_, which is not recursive; locking again here would hang. The
// duration has to be set beforehand, because the end and the edited values are derived from it: 5
// gives an end of 5 with fades of 1 and 1.
void MotionItem::standardizeLocked()
{
    dFadeInDuration_ = 1;
    dFadeOutDuration_ = 1;
    dMotionEndAt_ = dDuartion_;
    dUIDuration_ = dDuartion_;
    dUIFadeInDuration_ = dFadeInDuration_;
    dUIFadeOutDuration_ = dFadeOutDuration_;
    dUIMotionEndAt_ = dMotionEndAt_;
}

void MotionItem::standardize()
{
    std::lock_guard<std::mutex> lock(m_);
    standardizeLocked();
}

void MotionItem::checkMotionInfo()
{
    std::lock_guard<std::mutex> lock(m_);
    // Edited values may be anything the panel let through; the working ones stay usable.
    const double duration = std::max(nonNegative(dUIDuration_), kMinimumDuration);
    // Each limit builds on the one before, so the order matters: the fades together fit before the
    // end, and the end lies within the duration. Duration 4, end 6, fade-in 3 and fade-out 2
    // become 4, 4, 3 and 1; the fade-out gives way first. The edited fields keep what was entered.
    const double end = std::min(nonNegative(dUIMotionEndAt_), duration);
    const double in = std::min(nonNegative(dUIFadeInDuration_), end);
    const double out = std::min(nonNegative(dUIFadeOutDuration_), end - in);
    dDuartion_ = duration;
    dMotionEndAt_ = end;
    dFadeInDuration_ = in;
    dFadeOutDuration_ = out;
}

void MotionItem::makeMotionCustom()
{
    // Changes the name alone; the timing stays, unlike in the two presets below.
    setStrMotionName(QStringLiteral("Custom.qtz"));
}

void MotionItem::makeMotionUpToDown()
{
    std::lock_guard<std::mutex> lock(m_);
    strMotionName_ = QStringLiteral("UpToDown");
    // The limits come before standardizeLocked(), which copies the new duration into the end and
    // the edited fields.
    dMaxDuration_ = kDefaultMaximum;
    dDuartion_ = kDefaultDuration;
    standardizeLocked();
}

void MotionItem::makeMotionDownToUp()
{
    std::lock_guard<std::mutex> lock(m_);
    strMotionName_ = QStringLiteral("DownToUp");
    dMaxDuration_ = kDefaultMaximum;
    dDuartion_ = kDefaultDuration;
    standardizeLocked();
}

MotionTiming MotionItem::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_);
    // Copied under one lock, so a renderer never combines the name of one motion with the timing
    // of another.
    return MotionTiming{strMotionName_, dDuartion_, dFadeInDuration_, dFadeOutDuration_, dMotionEndAt_};
}

void MotionItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    std::lock_guard<std::mutex> lock(m_);
    coder.encodeInt(enumMotionType_, kType);
    // A null name is stored as an empty variant; initWithCoder() turns an empty string back into a
    // null one, so "no name" survives saving and loading.
    coder.encodeObject(strMotionName_.isNull() ? QVariant() : QVariant(strMotionName_), kName);
    coder.encodeDouble(dMaxDuration_, kMax);
    coder.encodeDouble(dDuartion_, kWhole);
    coder.encodeDouble(dFadeInDuration_, kFadeIn);
    coder.encodeDouble(dFadeOutDuration_, kFadeOut);
    coder.encodeDouble(dMotionEndAt_, kEndAt);
    coder.encodeDouble(dUIDuration_, kUIDuration);
    coder.encodeDouble(dUIFadeInDuration_, kUIFadeIn);
    coder.encodeDouble(dUIFadeOutDuration_, kUIFadeOut);
    coder.encodeDouble(dUIMotionEndAt_, kUIEndAt);
}

bool MotionItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    std::lock_guard<std::mutex> lock(m_);
    enumMotionType_ = qint32(coder.decodeInt(kType));
    strMotionName_ = coder.decodeString(kName);
    if (strMotionName_.isEmpty())
        strMotionName_ = QString();
    dMaxDuration_ = coder.decodeDouble(kMax);
    dDuartion_ = coder.decodeDouble(kWhole);
    dFadeInDuration_ = coder.decodeDouble(kFadeIn);
    dFadeOutDuration_ = coder.decodeDouble(kFadeOut);
    dMotionEndAt_ = coder.decodeDouble(kEndAt);
    dUIDuration_ = coder.decodeDouble(kUIDuration);
    dUIFadeInDuration_ = coder.decodeDouble(kUIFadeIn);
    dUIFadeOutDuration_ = coder.decodeDouble(kUIFadeOut);
    dUIMotionEndAt_ = coder.decodeDouble(kUIEndAt);
    if (coder.failed())
        return false;

    // A missing, zero or negative length would reach the renderers as a division by zero or
    // a time running backwards: lengths are kept at zero or more, the duration positive.
    if (!(dDuartion_ >= kMinimumDuration)) {
        // The negated comparison above also catches NaN, which a plain "less than" would let
        // through.
        qWarning() << "MotionItem: archived duration" << dDuartion_ << "replaced by" << kDefaultDuration;
        dDuartion_ = kDefaultDuration;
    }
    dFadeInDuration_ = nonNegative(dFadeInDuration_);
    dFadeOutDuration_ = nonNegative(dFadeOutDuration_);
    dMotionEndAt_ = nonNegative(dMotionEndAt_);
    // Needs the repaired duration: the maximum becomes 20, or the duration itself if that is
    // longer, such as 30 for a motion of 30.
    if (!(dMaxDuration_ > 0))
        dMaxDuration_ = std::max(kDefaultMaximum, dDuartion_);
    // An unusable edited duration falls back to the working one, which is valid by this point.
    if (!(dUIDuration_ >= kMinimumDuration))
        dUIDuration_ = dDuartion_;
    dUIFadeInDuration_ = nonNegative(dUIFadeInDuration_);
    dUIFadeOutDuration_ = nonNegative(dUIFadeOutDuration_);
    dUIMotionEndAt_ = nonNegative(dUIMotionEndAt_);
    return true;
}

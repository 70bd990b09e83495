/*
 * Guards a transition's values with one mutex and keeps the length from being negative on both
 * ways in, the setter and the decoder. Encoding works from a snapshot, and decoding replaces the
 * values only after the coder reports no failure.
 */
#include "timeline/model/TransitionItem.h"

KV_REGISTER_CODING_CLASS(TransitionItem);

namespace {
const QString kName = QStringLiteral("TI_TransitionName");
const QString kDuration = QStringLiteral("TI_Duration");
const QString kUsed = QStringLiteral("TI_BeUsed");
} // namespace

TransitionValues TransitionItem::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_);
    return v_;
}

double TransitionItem::dDuration() const
{
    std::lock_guard<std::mutex> lock(m_);
    return v_.dDuration;
}

void TransitionItem::setDDuration(const double &seconds)
{
    std::lock_guard<std::mutex> lock(m_);
    v_.dDuration = record_support::nonNegative(seconds);
}

void TransitionItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    const TransitionValues v = snapshot();
    coder.encodeObject(v.strTransitionName.isNull() ? QVariant() : QVariant(v.strTransitionName), kName);
    coder.encodeDouble(v.dDuration, kDuration);
    coder.encodeBool(v.bBeUsed, kUsed);
}

bool TransitionItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    TransitionValues v;
    v.strTransitionName = coder.decodeString(kName);
    // An empty name becomes null, so a decoded record without a name has a single form and is
    // encoded again as an empty variant.
    if (v.strTransitionName.isEmpty())
        v.strTransitionName = QString();
    // Decoding does not go through setDDuration(), so the limit is applied here as well.
    v.dDuration = record_support::nonNegative(coder.decodeDouble(kDuration));
    v.bBeUsed = coder.decodeBool(kUsed);
    if (coder.failed())
        return false;
    std::lock_guard<std::mutex> lock(m_);
    v_ = v;
    return true;
}

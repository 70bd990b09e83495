/*
 * Stores a title's template name and its three durations behind one mutex, and corrects lengths as
 * they enter through the setters or the archive. The total duration must stay above zero because
 * the renderer divides by it, whereas the movement durations may be 0. Setters raise a short total
 * to the minimum, while decoding replaces it with the default.
 */
#include "timeline/model/TemplateItem.h"

#include <QDebug>

#include <algorithm>

KV_REGISTER_CODING_CLASS(TemplateItem);

using record_support::kMinimumDuration;
using record_support::nonNegative;

namespace {
const QString kName = QStringLiteral("TI_TemplateName");
const QString kDuration = QStringLiteral("TI_Duration");
const QString kMoveIn = QStringLiteral("TI_MoveInDuration");
const QString kMoveOut = QStringLiteral("TI_MoveOutDuration");
} // namespace

// Resets only the two movements; the name and the total duration stay as they are.
void TemplateItem::standardize()
{
    std::lock_guard<std::mutex> lock(m_);
    v_.dMoveInDuration = 1;
    v_.dMoveOutDuration = 1;
}

TemplateValues TemplateItem::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_);
    return v_;
}

double TemplateItem::dDuration() const
{
    std::lock_guard<std::mutex> lock(m_);
    return v_.dDuration;
}

void TemplateItem::setDDuration(const double &seconds)
{
    std::lock_guard<std::mutex> lock(m_);
    // nonNegative runs first so that std::max compares a cleaned number: 0.04 becomes 0.1, and 3
    // stays 3.
    v_.dDuration = std::max(nonNegative(seconds), kMinimumDuration);
}

double TemplateItem::dMoveInDuration() const
{
    std::lock_guard<std::mutex> lock(m_);
    return v_.dMoveInDuration;
}

void TemplateItem::setDMoveInDuration(const double &seconds)
{
    std::lock_guard<std::mutex> lock(m_);
    v_.dMoveInDuration = nonNegative(seconds);
}

double TemplateItem::dMoveOutDuration() const
{
    std::lock_guard<std::mutex> lock(m_);
    return v_.dMoveOutDuration;
}

void TemplateItem::setDMoveOutDuration(const double &seconds)
{
    std::lock_guard<std::mutex> lock(m_);
    v_.dMoveOutDuration = nonNegative(seconds);
}

void TemplateItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    const TemplateValues v = snapshot();
    // A null name is archived as an invalid QVariant, not as empty text.
    coder.encodeObject(v.strTemplateName.isNull() ? QVariant() : QVariant(v.strTemplateName), kName);
    coder.encodeDouble(v.dDuration, kDuration);
    coder.encodeDouble(v.dMoveInDuration, kMoveIn);
    coder.encodeDouble(v.dMoveOutDuration, kMoveOut);
}

// Decodes into a local struct and stores it in one step at the end, so a failed archive leaves the
// record unchanged and other threads never see half-loaded values.
bool TemplateItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    TemplateValues v;
    v.strTemplateName = coder.decodeString(kName);
    // Makes "no name" always null after loading, whichever empty form was read.
    if (v.strTemplateName.isEmpty())
        v.strTemplateName = QString();
    v.dDuration = coder.decodeDouble(kDuration);
    v.dMoveInDuration = nonNegative(coder.decodeDouble(kMoveIn));
    v.dMoveOutDuration = nonNegative(coder.decodeDouble(kMoveOut));
    if (coder.failed())
        return false;
    // A title the renderer would divide by zero for: missing or zero lengths take the default.
    if (!(v.dDuration >= kMinimumDuration)) {
        qWarning() << "TemplateItem: archived duration" << v.dDuration << "replaced by" << kDefaultDuration;
        // An archived 0.05 becomes 6 here, although setDDuration would raise the same value to
        // 0.1. The negated comparison above sends NaN this way too.
        v.dDuration = kDefaultDuration;
    }
    std::lock_guard<std::mutex> lock(m_);
    v_ = v;
    return true;
}

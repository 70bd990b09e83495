/*
 * Keeps the start and end framing of a picture's movement plus its rotation step, and moves them
 * between templates, editors, renderers and the archive. The mutex guards both framings as a
 * group, so a writer that changes the pair does it under one lock and snapshot() reads it the same
 * way. Zooms from templates, setters and restored projects pass through usableZoom, because the
 * renderer divides by them.
 */
#include "timeline/model/MotionStatusItem.h"

#include "timeline/model/TemplateDicInfo.h"

#include <QDebug>

#include <cmath>

KV_REGISTER_CODING_CLASS(MotionStatusItem);

namespace {
// These keys are the stored project format: changing one makes that value unreadable in existing
// projects. The zoom ratio is kept under the WidthRatio keys.
const QString kStartX = QStringLiteral("MSI_StartXRatio");
const QString kStartY = QStringLiteral("MSI_StartYRatio");
const QString kStartZoom = QStringLiteral("MSI_StartWidthRatio");
const QString kEndX = QStringLiteral("MSI_EndXRatio");
const QString kEndY = QStringLiteral("MSI_EndYRatio");
const QString kEndZoom = QStringLiteral("MSI_EndWidthRatio");
const QString kRotation = QStringLiteral("MSI_RotationDegree");

// A missing zoom is read as 0 on purpose, so that it takes the same path as a stored 0 and ends as
// 1. A dictionary holding only X = 0.5 gives {0.5, 0, 1}.
_MotionStatus_ statusFromInfo(const QVariantMap &info)
{
    _MotionStatus_ status;
    status.dXRatio = record_support::numberOr(info, TemplateKeys::X, 0);
    status.dYRatio = record_support::numberOr(info, TemplateKeys::Y, 0);
    status.dZoomRatio = MotionStatusItem::usableZoom(record_support::numberOr(info, TemplateKeys::Zoom, 0));
    return status;
}

_MotionStatus_ usable(_MotionStatus_ status)
{
    status.dZoomRatio = MotionStatusItem::usableZoom(status.dZoomRatio);
    return status;
}
} // namespace

double MotionStatusItem::usableZoom(double zoom)
{
    // NaN fails both tests. Infinity passes the comparison with 0, so it needs isfinite to be
    // caught.
    return std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
}

MotionStatusItem::MotionStatusItem()
{
    standardize();
}

void MotionStatusItem::standardize()
{
    std::lock_guard<std::mutex> lock(m_);
    sMotionStatusStart_ = _MotionStatus_{0, 0, 1};
    sMotionStatusEnd_ = _MotionStatus_{0, 0, 1};
    enumRotationDegree_ = 0;
}

void MotionStatusItem::updateWithStartInfo(const QVariantMap &startInfo, const QVariantMap &endInfo)
{
    // Both dictionaries are read before locking, so the lock covers just the two assignments and
    // no reader sees a new start with an old end. The rotation step is left as it was.
    const _MotionStatus_ start = statusFromInfo(startInfo);
    const _MotionStatus_ end = statusFromInfo(endInfo);
    std::lock_guard<std::mutex> lock(m_);
    sMotionStatusStart_ = start;
    sMotionStatusEnd_ = end;
}

void MotionStatusItem::makeMotionUpToDown()
{
    std::lock_guard<std::mutex> lock(m_);
    // Y counts half picture heights upwards, so 1 is the top edge: the frame centre travels from
    // 0.95 half heights above the picture to the same distance below it.
    sMotionStatusStart_ = _MotionStatus_{0, 1.95, 1};
    sMotionStatusEnd_ = _MotionStatus_{0, -1.95, 1};
}

void MotionStatusItem::makeMotionDownToUp()
{
    std::lock_guard<std::mutex> lock(m_);
    sMotionStatusStart_ = _MotionStatus_{0, -1.95, 1};
    sMotionStatusEnd_ = _MotionStatus_{0, 1.95, 1};
}

MotionFraming MotionStatusItem::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_);
    return MotionFraming{sMotionStatusStart_, sMotionStatusEnd_, enumRotationDegree_};
}

_MotionStatus_ MotionStatusItem::sMotionStatusStart() const
{
    std::lock_guard<std::mutex> lock(m_);
    return sMotionStatusStart_;
}

void MotionStatusItem::setSMotionStatusStart(const _MotionStatus_ &status)
{
    std::lock_guard<std::mutex> lock(m_);
    sMotionStatusStart_ = usable(status);
}

_MotionStatus_ MotionStatusItem::sMotionStatusEnd() const
{
    std::lock_guard<std::mutex> lock(m_);
    return sMotionStatusEnd_;
}

void MotionStatusItem::setSMotionStatusEnd(const _MotionStatus_ &status)
{
    std::lock_guard<std::mutex> lock(m_);
    sMotionStatusEnd_ = usable(status);
}

void MotionStatusItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    // One lock over all seven writes keeps the archived framings and rotation from the same
    // moment.
    std::lock_guard<std::mutex> lock(m_);
    coder.encodeDouble(sMotionStatusStart_.dXRatio, kStartX);
    coder.encodeDouble(sMotionStatusStart_.dYRatio, kStartY);
    coder.encodeDouble(sMotionStatusStart_.dZoomRatio, kStartZoom);
    coder.encodeDouble(sMotionStatusEnd_.dXRatio, kEndX);
    coder.encodeDouble(sMotionStatusEnd_.dYRatio, kEndY);
    coder.encodeDouble(sMotionStatusEnd_.dZoomRatio, kEndZoom);
    coder.encodeInt(enumRotationDegree_, kRotation);
}

bool MotionStatusItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    std::lock_guard<std::mutex> lock(m_);
    sMotionStatusStart_.dXRatio = coder.decodeDouble(kStartX);
    sMotionStatusStart_.dYRatio = coder.decodeDouble(kStartY);
    sMotionStatusStart_.dZoomRatio = coder.decodeDouble(kStartZoom);
    sMotionStatusEnd_.dXRatio = coder.decodeDouble(kEndX);
    sMotionStatusEnd_.dYRatio = coder.decodeDouble(kEndY);
    sMotionStatusEnd_.dZoomRatio = coder.decodeDouble(kEndZoom);
    // Kept in 64 bits until it is reduced, so narrowing cannot change the step. A stored 6 becomes
    // 2; -1 leaves remainder -1, and adding 4 turns it into 3.
    const qint64 rotation = coder.decodeInt(kRotation);
    if (coder.failed())
        return false;
    // A missing or zero zoom would make the motion renderer's scale 1/0.
    if (!(sMotionStatusStart_.dZoomRatio > 0) || !(sMotionStatusEnd_.dZoomRatio > 0))
        qWarning() << "MotionStatusItem: a zoom ratio of zero or less is read as 1";
    sMotionStatusStart_ = usable(sMotionStatusStart_);
    sMotionStatusEnd_ = usable(sMotionStatusEnd_);
    // Quarter turns: any stored step is taken modulo 4.
    enumRotationDegree_ = qint32(((rotation % 4) + 4) % 4);
    return true;
}

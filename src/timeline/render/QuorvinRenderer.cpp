/*
 * Draws a composition into frames of one fixed pixel size and sharpens them on request. Size and
 * composition are checked before a renderer is constructed, so the methods here rely on both.
 * Inputs go straight to the composition renderer underneath; a finished frame is stored as the
 * last frame under its own lock, and the filter has a second one. The two locks are never held
 * together, so they cannot block each other.
 */
#include "timeline/render/QuorvinRenderer.h"

#include <QDebug>

#include <cmath>

namespace {

// The largest frame the composition renderer draws.
const double kMaxSide = 16384;
// 134,217,728 pixels: 16384 x 8192 just fits, while 16384 x 16384 is refused although each side is
// allowed. The 64-bit shift is exact and so is its conversion to double.
const double kMaxPixels = double(qint64(1) << 27);
const QString kTimeKey = QStringLiteral("Time");

} // namespace

QSize QuorvinRenderer::validPixelSize(const QSizeF &size)
{
    // Finiteness is tested first because comparisons with not-a-number are false and would let it
    // through. The side limits apply before truncation, so 0.9 and 16384.5 are both refused. After
    // these tests the casts to int cannot overflow.
    const double w = size.width(), h = size.height();
    // Zero and negative sizes, and sizes that truncate to nothing or exceed the largest frame,
    // would give a renderer that never draws.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide
        || std::trunc(w) * std::trunc(h) > kMaxPixels) {
        qWarning().noquote() << QStringLiteral("Invilidate Size");
        // A default QSize counts as empty, which is what create() tests for.
        return QSize();
    }
    return QSize(int(std::trunc(w)), int(std::trunc(h)));
}

bool QuorvinRenderer::checkComposition(const std::shared_ptr<const kv::Composition> &composition)
{
    if (!composition) {
        qWarning().noquote() << QStringLiteral("no composition to render");
        return false;
    }
    return true;
}

std::shared_ptr<QuorvinRenderer> QuorvinRenderer::initOffScreenWithSize(
    const QSizeF &size, const QString &colorSpace, const std::shared_ptr<const kv::Composition> &composition)
{
    Q_UNUSED(colorSpace);
    return create<QuorvinRenderer>(size, composition);
}

QuorvinRenderer::QuorvinRenderer(Passkey, const QSize &pixelSize,
                                 const std::shared_ptr<const kv::Composition> &composition)
    : pixelSize_(pixelSize), renderer_(std::make_shared<kv::CompositionRenderer>(composition))
{
    // The filter can come back null; sharpenImageOn then hands pictures through unsharpened.
    oSharpenFilter_ = kv::Filter::withName(QStringLiteral("CISharpenLuminance"));
    if (oSharpenFilter_)
        oSharpenFilter_->setDefaults();
}

QuorvinRenderer::~QuorvinRenderer() = default;

const std::shared_ptr<const kv::Composition> &QuorvinRenderer::composition() const
{
    return renderer_->composition();
}

std::shared_ptr<kv::Filter> QuorvinRenderer::oSharpenFilter() const
{
    std::lock_guard<std::mutex> lock(filterMutex_);
    return oSharpenFilter_;
}

kv::Picture QuorvinRenderer::sharpenImageOn(const kv::Picture &image) const
{
    if (image.isNull()) {
        qWarning().noquote() << QStringLiteral("%1:Image is nil").arg(QStringLiteral("sharpenImageOn:"));
        return kv::Picture();
    }
    // All calls share one filter object, so the lock has to span setting the picture, setting the
    // sharpness and taking the output. Otherwise one thread could receive another thread's
    // picture.
    std::lock_guard<std::mutex> lock(filterMutex_);
    if (!oSharpenFilter_)
        return image;
    oSharpenFilter_->setInputImage(image);
    // Read at each call, so a changed sharpness applies from the next picture on.
    oSharpenFilter_->setValue(dSharpeness(), QStringLiteral("inputSharpness"));
    const kv::Picture out = oSharpenFilter_->outputImage();
    // The filter keeps no frame alive between snapshots.
    oSharpenFilter_->setInputImage(kv::Picture());
    return out;
}

bool QuorvinRenderer::setValueForInputKey(const QVariant &value, const QString &key)
{
    return renderer_->setInputValue(key, value);
}

QVariant QuorvinRenderer::valueForInputKey(const QString &key) const
{
    return renderer_->inputValue(key);
}

QStringList QuorvinRenderer::inputKeys() const
{
    QStringList keys;
    for (const kv::CompositionInput &input : composition()->inputs())
        keys.append(input.name);
    return keys;
}

bool QuorvinRenderer::hasInputKey(const QString &key) const
{
    return renderer_->hasInput(key);
}

QVariant QuorvinRenderer::valueForOutputKey(const QString &key) const
{
    return renderer_->outputValue(key);
}

bool QuorvinRenderer::renderAtTime(double compositionTime, const QVariantMap &arguments)
{
    Q_UNUSED(compositionTime);
    Q_UNUSED(arguments);
    // Drawn before the lock is taken, so a reader of the last frame waits only for an assignment,
    // not for a render. A failed render stores its null picture too, and the previous frame is
    // gone.
    const kv::Picture frame = renderer_->renderPicture(pixelSize_);
    std::lock_guard<std::mutex> lock(frameMutex_);
    lastFrame_ = frame;
    return !frame.isNull();
}

kv::Picture QuorvinRenderer::snapshotImage() const
{
    std::lock_guard<std::mutex> lock(frameMutex_);
    return lastFrame_;
}

kv::Picture QuorvinRenderer::snapshotAtInputTime(double time)
{
    // The composition renderer sets "Time" and copies the inputs under one lock.
    const kv::Picture frame = renderer_->renderPicture(pixelSize_, time);
    std::lock_guard<std::mutex> lock(frameMutex_);
    lastFrame_ = frame;
    // Returns the local picture rather than lastFrame_, which another thread may have replaced by
    // now.
    return frame;
}

QVariantMap QuorvinRenderer::indexsAtInputTime(double time)
{
    return renderer_->evaluateOutputs(time);
}

kv::Picture QuorvinRenderer::snapshotFrame(double time, bool sharpen)
{
    // This also stores the frame as the last one, before sharpening, so snapshotImage() gives the
    // unsharpened version.
    const kv::Picture frame = snapshotAtInputTime(time);
    if (!sharpen)
        return frame;
    // The frame's edge pixels are sharpened against copies of themselves: against the
    // transparent outside they would come out lighter, a line around the frame.
    if (frame.isNull() || frame.isInfinite())
        return sharpenImageOn(frame);
    // Clamping makes the extent infinite, so the result is cut back to the frame's own: a 1280 x
    // 720 frame comes out as 1280 x 720.
    const kv::Picture sharpened = sharpenImageOn(frame.clampedToExtent());
    return sharpened.isNull() ? sharpened : sharpened.cropped(frame.extent());
}

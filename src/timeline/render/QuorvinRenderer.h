// QuorvinRenderer: renders one template composition offscreen at a fixed pixel size.
//
// A renderer owns its own target size and its own sharpening filter, so a slot's transition,
// slideshow and index composition and the title can be rendered side by side. Inputs are set
// by name and keep their values between frames; "Time" is the only clock (the composition
// clock is never used). Pictures handed out are raster-backed kv::Pictures (the frame is copied
// out of the renderer), so they stay valid while the renderer draws the next frame.
//
// Threads: every operation may be called from any thread. Each render takes a snapshot of the
// inputs under a lock together with its "Time", so the main thread may set inputs while the
// frame thread renders; renders of one renderer run one at a time. The last frame and the last
// "Indexs" are kept under a lock.
//
// Typical use (the template library's factories create renderers; see RenderController.h):
//   auto r = QuorvinRenderer::initOffScreenWithSize(QSizeF(100, 75), QString(), composition);
//   r->setValueForInputKey(0.5, "Time");
//   r->renderAtTime(0);
//   kv::Picture frame = r->snapshotImage();
// or in one step, race-free: kv::Picture frame = r->snapshotAtInputTime(0.5);
#pragma once

#include "platform/composition/Composition.h"
#include "platform/composition/CompositionRenderer.h"
#include "platform/picture/Filter.h"
#include "platform/picture/Picture.h"

#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class QuorvinRenderer
{
protected:
    struct Passkey {};

public:
    // The colour space every factory passes; the renderer always works in this one.
    static inline const QString kGenericRGBColorSpace = QStringLiteral("GenericRGB");
    // Sharpness of the luminance sharpening of slideshow and transition frames.
    static constexpr double kDefaultSharpeness = 0.4;

    // A renderer of `composition` whose frames are `size` truncated to whole pixels
    // (1280.9 x 720.5 renders 1280 x 720). A width or height that is 0, negative, not a number,
    // below one pixel once truncated, or beyond the renderer's largest frame logs
    // "Invilidate Size" and gives nullptr; so does a null composition (logged). The colour
    // space is not consulted.
    static std::shared_ptr<QuorvinRenderer> initOffScreenWithSize(
        const QSizeF &size, const QString &colorSpace,
        const std::shared_ptr<const kv::Composition> &composition);

    QuorvinRenderer(Passkey, const QSize &pixelSize, const std::shared_ptr<const kv::Composition> &composition);
    virtual ~QuorvinRenderer();
    QuorvinRenderer(const QuorvinRenderer &) = delete;
    QuorvinRenderer &operator=(const QuorvinRenderer &) = delete;

    // The frame size in pixels (the offscreen target).
    QSize pixelSize() const { return pixelSize_; }
    const std::shared_ptr<const kv::Composition> &composition() const;
    // The composition renderer underneath (its caches, its inputs).
    const std::shared_ptr<kv::CompositionRenderer> &compositionRenderer() const { return renderer_; }

    // The picture sharpened with dSharpeness ("CISharpenLuminance"); a null picture logs
    // "sharpenImageOn::Image is nil" and gives the null picture.
    kv::Picture sharpenImageOn(const kv::Picture &image) const;

    // --- published inputs and outputs -------------------------------------------------------
    // Sets an input by name (values as kv::CompositionRenderer::setInputValue: numbers, QString,
    // QColor, kv::Picture or QImage, a QVariantList of QVariantMaps holding "Image", a
    // QVariantMap of numbers). An invalid QVariant (nil) clears the input back to its default.
    // False (logged by the composition renderer) for a name the composition does not publish
    // or a value of the wrong type.
    bool setValueForInputKey(const QVariant &value, const QString &key);
    QVariant valueForInputKey(const QString &key) const;
    QStringList inputKeys() const;
    bool hasInputKey(const QString &key) const;
    // "Indexs" of the last render: {"0": i, ...}; invalid for other names.
    QVariant valueForOutputKey(const QString &key) const;

    // Renders the current inputs. The composition time is not used: templates are driven by
    // their "Time" input only. False when nothing could be rendered.
    bool renderAtTime(double compositionTime, const QVariantMap &arguments = {});
    // The frame of the last render (not sharpened); the null picture before the first render.
    kv::Picture snapshotImage() const;

    // Sets "Time" and renders in one step (no other thread's "Time" can come between): the
    // frame, not sharpened; the null picture when nothing could be rendered.
    kv::Picture snapshotAtInputTime(double time);
    // Sets "Time" and works out "Indexs" without drawing: the photos shown in [time, time + 1].
    QVariantMap indexsAtInputTime(double time);

    // --- fields -------------------------------------------------------------------------------
    // YES after creation, NO for title renderers. No frame reads it: whether a frame is
    // sharpened is fixed by the class.
    bool bBeSharpen() const { return bBeSharpen_.load(); }
    void setBBeSharpen(bool value) { bBeSharpen_.store(value); }
    double dSharpeness() const { return dSharpeness_.load(); }
    void setDSharpeness(double value) { dSharpeness_.store(value); }
    // The renderer's own "CISharpenLuminance" filter (default values). Use sharpenImageOn();
    // the filter is shared with it under the renderer's lock.
    std::shared_ptr<kv::Filter> oSharpenFilter() const;

protected:
    // Checks a requested size: the whole-pixel size, or an empty size (logged) when refused.
    static QSize validPixelSize(const QSizeF &size);
    // Creates a renderer of class T (constructible from Passkey, QSize, composition).
    template <class T>
    static std::shared_ptr<T> create(const QSizeF &size, const std::shared_ptr<const kv::Composition> &composition)
    {
        const QSize pixels = validPixelSize(size);
        if (pixels.isEmpty() || !checkComposition(composition))
            return nullptr;
        return std::make_shared<T>(Passkey{}, pixels, composition);
    }
    static bool checkComposition(const std::shared_ptr<const kv::Composition> &composition);

    // The subclasses' snapshot: "Time" set, rendered, then sharpened when asked.
    kv::Picture snapshotFrame(double time, bool sharpen);

private:
    const QSize pixelSize_;
    const std::shared_ptr<kv::CompositionRenderer> renderer_;
    std::atomic<bool> bBeSharpen_{true};
    std::atomic<double> dSharpeness_{kDefaultSharpeness};
    mutable std::mutex filterMutex_;
    std::shared_ptr<kv::Filter> oSharpenFilter_;
    mutable std::mutex frameMutex_;
    kv::Picture lastFrame_;
};

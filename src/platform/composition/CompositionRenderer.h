#pragma once
// kv::CompositionRenderer: renders a template composition into pictures on the CPU.
//
// Inputs are set by name (QVariant, or the typed setters) and keep their values between
// renders; "Time" is the only clock. Each render takes a snapshot of the inputs under a
// lock, so the main thread may set inputs while the frame thread renders. Renders of one
// renderer run one at a time. Pictures handed in are kept as they are; the renderer keeps
// downscaled copies of them (at the size they are drawn) for later frames.
//
// Typical use:
//   QString error;
//   auto r = kv::CompositionRenderer::fromFile(path, &error);
//   r->setPicture("ImageA", a);
//   r->setPicture("ImageB", b);
//   kv::Picture frame = r->renderPicture(QSize(1280, 720), 0.5);

#include "platform/composition/Composition.h"
#include "platform/picture/Picture.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace kv {

class CompositionRenderer {
public:
    explicit CompositionRenderer(std::shared_ptr<const Composition> composition);
    ~CompositionRenderer();
    CompositionRenderer(const CompositionRenderer &) = delete;
    CompositionRenderer &operator=(const CompositionRenderer &) = delete;

    // Loads the composition file; null (with `error`) when it cannot be loaded.
    static std::shared_ptr<CompositionRenderer> fromFile(const QString &path, QString *error = nullptr);

    const std::shared_ptr<const Composition> &composition() const { return composition_; }
    bool hasInput(const QString &name) const;

    // --- inputs (any thread) -------------------------------------------------------------
    // Sets a published input. Accepted values: numbers (number, integer, boolean inputs),
    // QString, QColor or kv::Color, kv::Picture or QImage (picture inputs), a QVariantList of
    // QVariantMaps holding the picture under "Image" (picture lists; an entry without
    // "Image" is a photo not loaded), a QVariantMap of numbers (dictionaries; fields not
    // given keep their defaults). An invalid QVariant (nil) sets the input back to its
    // default. False, with a log line, for an unknown name or a value of the wrong type.
    bool setInputValue(const QString &name, const QVariant &value);
    bool setNumber(const QString &name, double value);
    bool setString(const QString &name, const QString &value);
    bool setColor(const QString &name, const QColor &value);
    bool setPicture(const QString &name, const Picture &picture); // null picture clears
    bool setImage(const QString &name, const QImage &image);      // null image clears
    bool setPictureList(const QString &name, const QList<Picture> &pictures); // null entries: not loaded
    bool clearInput(const QString &name);
    // The current value as set (pictures as kv::Picture; lists as QVariantList of maps).
    QVariant inputValue(const QString &name) const;

    // --- rendering (one at a time per renderer) -------------------------------------------
    // Sets "Time" and renders at `size` pixels. A size with a side <= 0 or above 16384, or
    // over 2^27 pixels, is refused: null result and a log line.
    Picture renderPicture(const QSize &size, double time);
    QImage renderImage(const QSize &size, double time); // Format_RGBA8888_Premultiplied
    // Renders at the current "Time".
    Picture renderPicture(const QSize &size);

    // --- outputs --------------------------------------------------------------------------
    // "Indexs" after the last render (or evaluateOutputs): {"0": i, "1": j, ...}, the photos
    // on screen at some moment of [Time, Time + 1]. Empty when the composition has no photo
    // sequence. Any other name gives an invalid QVariant.
    QVariant outputValue(const QString &name) const;
    // Sets "Time" and works out the outputs without drawing anything.
    QVariantMap evaluateOutputs(double time);

    // --- cache ----------------------------------------------------------------------------
    int cachedPictureCount() const;
    qint64 cachedBytes() const;
    void dropCaches();
    // Takes over the pixel memory `previous` holds: its picture copies (which it would make
    // again if it drew on) and the memory it keeps for reuse, within this renderer's bounds.
    // For a renderer that takes another's place, e.g. the next transition of a movie: its
    // first frames then draw into memory already in use, not into fresh zeroed pages.
    void takeMemoryOf(CompositionRenderer &previous);

    // Centre (y up, pixels) of a title of `textSize` pixels placed at fractions x, y of the
    // area a title may occupy in a frame of `frameSize`: the frame inset by 8 points (one
    // point being frame width / 592) and grown by half the text size.
    static QPointF titleCentre(const QSizeF &frameSize, const QSizeF &textSize, double x, double y);

private:
    struct Impl;
    std::shared_ptr<const Composition> composition_;
    std::unique_ptr<Impl> d_;
};

} // namespace kv

/*
 * Feeds a transition template its background and two pictures, then renders the mix at a given
 * progress. The three update methods share one helper, and the pictures stay set between frames,
 * so one set-up serves a whole run of snapshotCIImageAtTime() calls until clear() or another
 * update.
 */
#include "timeline/render/TransitionRenderer.h"

namespace {

const QString kTime = QStringLiteral("Time");
const QString kBackgroundImage = QStringLiteral("BackgroundImage");
const QString kImageA = QStringLiteral("ImageA");
const QString kImageB = QStringLiteral("ImageB");

} // namespace

std::shared_ptr<TransitionRenderer> TransitionRenderer::initOffScreenWithSize(
    const QSizeF &size, const QString &colorSpace, const std::shared_ptr<const kv::Composition> &composition)
{
    Q_UNUSED(colorSpace);
    return create<TransitionRenderer>(size, composition);
}

void TransitionRenderer::clear()
{
    for (const QString &key : {kTime, kBackgroundImage, kImageA, kImageB})
        if (hasInputKey(key))
            setValueForInputKey(QVariant(), key);
}

namespace {

// A null picture is stored as an invalid QVariant, the same value clear() uses, and not as a
// QVariant that holds an empty picture.
void setPictureInput(TransitionRenderer &r, const QString &key, const kv::Picture &image)
{
    // A template may leave the background out; it then has nothing to show it on.
    if (r.hasInputKey(key))
        r.setValueForInputKey(image.isNull() ? QVariant() : QVariant::fromValue(image), key);
}

} // namespace

void TransitionRenderer::updateBackground(const kv::Picture &image) { setPictureInput(*this, kBackgroundImage, image); }
void TransitionRenderer::updateImageA(const kv::Picture &image) { setPictureInput(*this, kImageA, image); }
void TransitionRenderer::updateImageB(const kv::Picture &image) { setPictureInput(*this, kImageB, image); }

kv::Picture TransitionRenderer::snapshotCIImageAtTime(double time)
{
    // The flag is true here and false in TextRenderer: it asks for a sharpened frame.
    return snapshotFrame(time, true);
}

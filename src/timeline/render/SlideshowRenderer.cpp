/*
 * Feeds a slideshow composition through its named inputs and leaves the rendering to
 * QuorvinRenderer; each input is tested with hasInputKey before it is set, so a template may omit
 * any of the three.
 */
#include "timeline/render/SlideshowRenderer.h"

namespace {

const QString kTime = QStringLiteral("Time");
const QString kBackgroundImage = QStringLiteral("BackgroundImage");
const QString kImages = QStringLiteral("Images");

} // namespace

std::shared_ptr<SlideshowRenderer> SlideshowRenderer::initOffScreenWithSize(
    const QSizeF &size, const QString &colorSpace, const std::shared_ptr<const kv::Composition> &composition)
{
    Q_UNUSED(colorSpace);
    return create<SlideshowRenderer>(size, composition);
}

void SlideshowRenderer::clear()
{
    // Inputs a template does not publish have nothing to clear.
    for (const QString &key : {kTime, kBackgroundImage, kImages})
        if (hasInputKey(key))
            setValueForInputKey(QVariant(), key);
}

void SlideshowRenderer::updateBackground(const kv::Picture &image)
{
    // An invalid QVariant stands for no picture, the same value clear() uses to reset an input.
    if (hasInputKey(kBackgroundImage))
        setValueForInputKey(image.isNull() ? QVariant() : QVariant::fromValue(image), kBackgroundImage);
}

void SlideshowRenderer::updateImages(const QList<kv::Picture> &images)
{
    // The list goes straight to the composition renderer, without being wrapped in a QVariant like
    // the background.
    if (hasInputKey(kImages))
        compositionRenderer()->setPictureList(kImages, images);
}

kv::Picture SlideshowRenderer::snapshotCIImageAtTime(double time)
{
    return snapshotFrame(time, true);
}

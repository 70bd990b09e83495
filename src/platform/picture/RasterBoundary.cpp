/*
 * Moves pixels between QImage and the picture layer in both directions. Incoming images are
 * described by a byte layout and an alpha mode, and are converted first only when their format is
 * not among those listed. Outgoing ones are rendered from a picture or copied from a bitmap
 * context.
 */
#include "platform/picture/RasterBoundary.h"

#include <QtDebug>

namespace kv {

Picture pictureFromQImage(const QImage &image)
{
    if (image.isNull())
        return Picture();
    PixelLayout layout = PixelLayout::RGBA;
    AlphaMode alpha = AlphaMode::Straight;
    QImage source = image;
    // QImage's 32-bit ARGB formats are 0xAARRGGBB words: bytes B, G, R, A on little-endian
    // machines and A, R, G, B on big-endian ones.
    const PixelLayout wordLayout =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PixelLayout::BGRA : PixelLayout::ARGB;
    switch (image.format()) {
    case QImage::Format_RGBA8888: layout = PixelLayout::RGBA; alpha = AlphaMode::Straight; break;
    case QImage::Format_RGBA8888_Premultiplied: layout = PixelLayout::RGBA; alpha = AlphaMode::Premultiplied; break;
    case QImage::Format_RGBX8888: layout = PixelLayout::RGBA; alpha = AlphaMode::Ignored; break;
    case QImage::Format_ARGB32: layout = wordLayout; alpha = AlphaMode::Straight; break;
    case QImage::Format_ARGB32_Premultiplied: layout = wordLayout; alpha = AlphaMode::Premultiplied; break;
    case QImage::Format_RGB32: layout = wordLayout; alpha = AlphaMode::Ignored; break;
    default:
        // The target keeps alpha only if the image has it, and the alpha mode below follows the
        // same test: an RGB16 image becomes RGBX8888 and is read as Ignored.
        source = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888_Premultiplied
                                                               : QImage::Format_RGBX8888);
        if (source.isNull())
            return Picture();
        layout = PixelLayout::RGBA;
        alpha = image.hasAlphaChannel() ? AlphaMode::Premultiplied : AlphaMode::Ignored;
        break;
    }
    // The picture holds its own QImage (shared pixels; a later write by the caller detaches).
    auto holder = std::make_shared<const QImage>(source);
    // constBits() does not detach, so the pointer leads into the pixels that holder keeps alive;
    // both go to the picture together.
    const uchar *pixels = holder->constBits();
    return Picture::fromPixels(holder, pixels, holder->width(), holder->height(),
                               holder->bytesPerLine(), layout, alpha);
}

QImage qimageFromPicture(const Picture &picture, const PixelRect &rect)
{
    if (picture.isNull() || rect.isEmpty())
        return QImage();
    QImage image(rect.width, rect.height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) {
        qWarning("qimageFromPicture: cannot allocate %dx%d", rect.width, rect.height);
        return QImage();
    }
    // The new image's pixels start uninitialised, so a failed render gives a null image instead of
    // their contents.
    if (!picture.render(rect, image.bits(), image.bytesPerLine()))
        return QImage();
    return image;
}

QImage qimageFromContext(const BitmapContext &context)
{
    const QImage::Format format = context.format() == BitmapContext::Format::RGBX
        ? QImage::Format_RGBX8888 : QImage::Format_RGBA8888_Premultiplied;
    // A QImage built over foreign memory only refers to it; copy() gives the result its own
    // pixels, which later drawing in the context or its end cannot affect.
    return QImage(context.data(), context.width(), context.height(), context.bytesPerRow(), format).copy();
}

} // namespace kv

/*
 * Builds each operation from a single transform, filter or colour call on the picture library. The
 * two compositing helpers differ only in the filter name they pass to composition, which does the
 * filter work for both.
 */
#include "timeline/render/ImageExtention.h"

#include "platform/picture/Filter.h"

#include <QTransform>

kv::Picture ImageExtention::translateImageWithSize(const kv::Picture &image, const QSizeF &size)
{
    return image.transformed(QTransform().translate(size.width(), size.height()));
}

kv::Picture ImageExtention::scaleImageWithSize(const kv::Picture &image, const QSizeF &size)
{
    // Position scales along with size: at factors of 0.5, a picture whose corner lies at (100, 40)
    // ends up with it at (50, 20).
    return image.transformed(QTransform().scale(size.width(), size.height()));
}

kv::Picture ImageExtention::rotateImageWithAngle(const kv::Picture &image, float angle)
{
    return image.rotated(double(angle));
}

kv::Picture ImageExtention::composition(const QString &filterName, const kv::Picture &image,
                                        const kv::Picture &background)
{
    auto filter = kv::Filter::withName(filterName);
    if (!filter)
        return kv::Picture();
    // The two pictures are not interchangeable: swapping the keys would put the background on top,
    // or cut it to the image's coverage.
    filter->setValue(QVariant::fromValue(background), kv::kInputBackgroundImageKey);
    filter->setValue(QVariant::fromValue(image), kv::kInputImageKey);
    return filter->outputImage();
}

kv::Picture ImageExtention::sourceOverImage(const kv::Picture &image, const kv::Picture &background)
{
    return composition(QStringLiteral("CISourceOverCompositing"), image, background);
}

kv::Picture ImageExtention::sourceInImage(const kv::Picture &image, const kv::Picture &background)
{
    return composition(QStringLiteral("CISourceInCompositing"), image, background);
}

kv::Picture ImageExtention::imagewithColor(const QColor &color)
{
    return kv::Picture::withColor(ColorExtention::cicolor(color));
}

kv::Color ColorExtention::cicolor(const QColor &color)
{
    return kv::Color::fromQColor(color);
}

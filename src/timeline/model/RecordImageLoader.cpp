#include "timeline/model/RecordImageLoader.h"

#include "platform/picture/RasterBoundary.h"

#include <QDebug>
#include <QImageReader>

QImage RecordImageLoader::loadImage(const QString &path, QString *error)
{
    auto fail = [&](const QString &message) {
        qWarning().noquote() << message;
        if (error)
            *error = message;
        return QImage();
    };
    if (path.isEmpty())
        return fail(QStringLiteral("Image: no path given"));

    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    if (!reader.canRead())
        return fail(QStringLiteral("Image: cannot read \"%1\": %2").arg(path, reader.errorString()));

    // The size the header declares, checked before decoding.
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.width() > kMaxImageSide || size.height() > kMaxImageSide
            || qint64(size.width()) * qint64(size.height()) > kMaxImagePixels)
            return fail(QStringLiteral("Image: \"%1\" is too large (%2 x %3 pixels; at most %4 pixels, %5 on a side)")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(kMaxImagePixels)
                            .arg(kMaxImageSide));
    }

    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("Image: cannot decode \"%1\": %2").arg(path, reader.errorString()));
    if (qint64(image.width()) * qint64(image.height()) > kMaxImagePixels)
        return fail(QStringLiteral("Image: \"%1\" is too large (%2 x %3 pixels)").arg(path).arg(image.width()).arg(image.height()));
    return image;
}

kv::Picture RecordImageLoader::loadPicture(const QString &path, QString *error)
{
    const QImage image = loadImage(path, error);
    if (image.isNull())
        return kv::Picture();
    return kv::pictureFromQImage(image);
}

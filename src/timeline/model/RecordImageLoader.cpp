#include "timeline/model/RecordImageLoader.h"

#include "platform/picture/RasterBoundary.h"

#include <QDebug>
#include <QImageReader>

namespace {

bool turnsQuarter(QImageIOHandler::Transformations transformation)
{
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

// The reduction the JPEG decoder applies itself (1, 2, 4 or 8) keeping at least `scale` of
// each side of `size`.
int decoderReduction(const QSize &size, double scale)
{
    int reduction = 1;
    while (reduction < 8 && 1.0 / (reduction * 2) >= scale && size.width() / (reduction * 2) >= 1
           && size.height() / (reduction * 2) >= 1)
        reduction *= 2;
    return reduction;
}

// The stored size of a JPEG the reader will decode reduced, or an invalid size for a whole decode.
QSize reducedDecodeSize(QImageReader &reader, const QSize &size, double scale)
{
    if (!(scale > 0 && scale < 1) || !size.isValid() || reader.format() != "jpeg"
        || !reader.supportsOption(QImageIOHandler::ScaledSize))
        return QSize();
    const int reduction = decoderReduction(size, scale);
    if (reduction == 1)
        return QSize();
    // Whole divisions, so the decoder picks exactly this reduction.
    return QSize(size.width() / reduction, size.height() / reduction);
}

} // namespace

QSize RecordImageLoader::uprightSize(const QString &path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid())
        return QSize();
    return turnsQuarter(reader.transformation()) ? size.transposed() : size;
}

QImage RecordImageLoader::loadImage(const QString &path, QString *error, double scale)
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

    const QSize reduced = reducedDecodeSize(reader, size, scale);
    if (reduced.isValid())
        reader.setScaledSize(reduced);
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("Image: cannot decode \"%1\": %2").arg(path, reader.errorString()));
    if (qint64(image.width()) * qint64(image.height()) > kMaxImagePixels)
        return fail(QStringLiteral("Image: \"%1\" is too large (%2 x %3 pixels)").arg(path).arg(image.width()).arg(image.height()));
    return image;
}

kv::Picture RecordImageLoader::loadPicture(const QString &path, QString *error, double scale)
{
    const QImage image = loadImage(path, error, scale);
    if (image.isNull())
        return kv::Picture();
    const kv::Picture picture = kv::pictureFromQImage(image);
    const QSize whole = scale < 1 ? uprightSize(path) : QSize();
    if (!whole.isValid() || whole == image.size())
        return picture;
    return picture.scaled(double(whole.width()) / image.width(), double(whole.height()) / image.height());
}

/*
 * Turns an EXIF orientation tag into Qt's transformation flags and carries them out on a decoded
 * picture. ofWebPFile takes the EXIF chunk out of the container and hands its bytes to fromExif,
 * which has libexif parse them and maps the number it finds; applied then does the turning.
 * Whatever fails on the way ends as no transformation, so the picture stays as stored instead of
 * being refused.
 */
#include "timeline/model/PhotoOrientation.h"

#include <QFile>
#include <QTransform>

#include <libexif/exif-data.h>
#include <webp/demux.h>

#include <memory>

namespace photo_orientation {

namespace {

using T = QImageIOHandler::Transformations;

// The EXIF orientation values 1 to 8 as Qt's transformations.
T fromExifValue(int value)
{
    switch (value) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
    }
}

} // namespace

T fromExif(const QByteArray &exif)
{
    // The length is given because the literal holds zero bytes; without it the array would end
    // after "Exif".
    static const QByteArray header("Exif\0\0", 6);
    // libexif reads a block that starts with the EXIF header (or JPEG markers around it).
    const QByteArray block = exif.startsWith(header) ? exif : header + exif;
    // Up to 14 bytes there is only the 6-byte header and a TIFF header of 8, so no tag can follow;
    // an empty block ends here too.
    if (block.size() <= header.size() + 8)
        return QImageIOHandler::TransformationNone;
    std::unique_ptr<ExifData, void (*)(ExifData *)> data(
        exif_data_new_from_data(reinterpret_cast<const unsigned char *>(block.constData()), unsigned(block.size())),
        exif_data_unref);
    if (!data)
        return QImageIOHandler::TransformationNone;
    // The picture's own directory; the second one describes the thumbnail.
    ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2)
        return QImageIOHandler::TransformationNone;
    // The block states its own byte order; read the wrong way round, 6 would become 1536 and count
    // as unknown.
    return fromExifValue(exif_get_short(entry->data, exif_data_get_byte_order(data.get())));
}

T ofWebPFile(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return QImageIOHandler::TransformationNone;
    const QByteArray bytes = file.readAll();
    // The demuxer and the chunk point into `bytes` without copying, so it is declared first and
    // outlives both.
    const WebPData webp{reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())};
    std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer *)> demux(WebPDemux(&webp), WebPDemuxDelete);
    if (!demux || !(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG))
        return QImageIOHandler::TransformationNone;
    WebPChunkIterator chunk;
    T transformation = QImageIOHandler::TransformationNone;
    if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
        transformation = fromExif(QByteArray(reinterpret_cast<const char *>(chunk.chunk.bytes), qsizetype(chunk.chunk.size)));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return transformation;
}

QImage applied(const QImage &image, T transformation)
{
    if (image.isNull() || transformation == QImageIOHandler::TransformationNone)
        return image;
    // Qt composes the larger turns from these flags: EXIF value 8 carries all three, so the two
    // mirrorings make 180 degrees and the quarter below completes 270.
    QImage result = image.mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
                                   transformation.testFlag(QImageIOHandler::TransformationFlip));
    if (turnsQuarter(transformation))
        result = result.transformed(QTransform().rotate(90));
    return result;
}

} // namespace photo_orientation

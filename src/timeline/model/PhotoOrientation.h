// The orientation a photo file asks for, where Qt's readers do not apply it themselves: the
// EXIF block of a WebP or HEIF file read by libexif, and the turn or mirror it names applied to
// a decoded picture.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QString>

namespace photo_orientation {

// The transformation an EXIF block's orientation tag names (EXIF values 1 to 8); none for a
// block without the tag, an unknown value or bytes libexif cannot read. `exif` is the TIFF
// structure, with or without the "Exif\0\0" header in front of it.
QImageIOHandler::Transformations fromExif(const QByteArray &exif);

// The orientation stored in a WebP file's EXIF chunk (read with libwebp's demuxer); none when
// the file has no such chunk or cannot be read. Files over `maxBytes` are not read.
QImageIOHandler::Transformations ofWebPFile(const QString &path, qint64 maxBytes);

// `image` turned upright by `transformation`: mirrored and flipped first, then turned a quarter
// clockwise, the order in which the EXIF values are defined.
QImage applied(const QImage &image, QImageIOHandler::Transformations transformation);

inline bool turnsQuarter(QImageIOHandler::Transformations transformation)
{
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace photo_orientation

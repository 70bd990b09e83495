// Photo fixtures of every format, made at test time: a four-colour quadrant pattern written as
// JPEG, TIFF (LZW, YCbCr), WebP and HEIC, stored turned so that the orientation the file
// declares brings it upright, and files cut short.
#pragma once

#include "support/MediaFixtures.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace kvtest {

// Red top left, green top right, blue bottom left, yellow bottom right: as a viewer must see it.
QImage quadrantPattern(int width, int height);
// The colours at the centres of the picture's quadrants, in reading order, each 'R', 'G', 'B',
// 'Y' or '?' ("RGBY" for the upright pattern).
QString quadrantColours(const QImage &image);

// `upright` as a file must store it so that EXIF orientation `orientation` (1, 2, 3, 6 or 8)
// shows it upright.
QImage storedFor(const QImage &upright, int orientation);

// Writes the orientation tag with exiftool (into the EXIF block of a JPEG, WebP or HEIC, or the
// TIFF directory).
bool setExifOrientation(const QString &path, int orientation);

// A HEIC written with libheif: `stored` as coded, `ownOrientation` (1 for none) written as
// the file's own turn/mirror properties, and an EXIF block with `exifOrientation` when not 0.
bool writeHeic(const QImage &stored, const QString &path, int ownOrientation, int exifOrientation);

// `rgb` written as an Adobe CMYK JPEG (inverted ink values, as Photoshop writes them) that reads
// back as `rgb`: K is the brightest channel and C, M, Y carry the rest.
bool writeCmykJpeg(const QImage &rgb, const QString &path, int quality = 95);

struct PhotoFile {
    QString label;
    QString path;
};
// The upright 640 x 480 pattern in every format the program reads, each stored turned or
// mirrored as the orientation it declares undoes: JPEG, TIFF (LZW; JPEG-coded YCbCr; 4:2:0
// YCbCr), WebP (lossy, lossless), HEIC (EXIF orientation only, as converters write it; its own
// turn plus the camera's EXIF orientation, as phones write it; its own mirror), and a WebP
// named as a clip. Empty when a tool fails.
QList<PhotoFile> photosOfEveryFormat(const FixtureDir &dir);

// The first `bytes` bytes of `source` written to `target`.
bool writeCut(const QString &source, const QString &target, qint64 bytes);

// Where the coded picture of a JPEG begins (behind its start-of-scan header): a file cut
// there holds every header but none of the picture. 0 when there is no scan.
qint64 jpegScanData(const QString &path);

} // namespace kvtest

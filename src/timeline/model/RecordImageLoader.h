// Reading the picture files of the records: EXIF orientation applied, sizes checked from the
// file's header before any pixel is decoded, and an allocation limit for the decoder, so a
// decompression bomb gives a clear failure instead of exhausting memory.
#pragma once

#include "platform/picture/Picture.h"

#include <QImage>
#include <QString>

class RecordImageLoader
{
public:
    // Largest picture read: this many pixels, and at most kMaxImageSide on either side.
    static constexpr qint64 kMaxImagePixels = 200ll * 1000 * 1000;
    static constexpr int kMaxImageSide = 32768;
    // The decoder's allocation limit in megabytes.
    static constexpr int kAllocationLimitMB = 1024;

    // The picture in the file, turned upright by its EXIF orientation; a null image (reason in
    // *error, also logged) for a missing, unreadable, damaged or too large file. A `scale` below
    // 1 says that the caller needs no more than that fraction of each side: a JPEG is then
    // decoded directly at a half, a quarter or an eighth of its size, whichever is the smallest
    // that still keeps `scale` of it (other formats decode whole).
    static QImage loadImage(const QString &path, QString *error = nullptr, double scale = 1.0);
    // The same as a picture of the picture layer, always over the file's whole upright size
    // (extent (0, 0, width, height)), however reduced the pixels behind it were decoded.
    static kv::Picture loadPicture(const QString &path, QString *error = nullptr, double scale = 1.0);
    // The upright size the file's header declares, nothing decoded; empty when unreadable.
    static QSize uprightSize(const QString &path);
};

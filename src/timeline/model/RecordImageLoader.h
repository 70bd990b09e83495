// Reading the picture files of the records: EXIF orientation applied, sizes checked from the
// file's header before any pixel is decoded, and an allocation limit for the decoder, so a
// decompression bomb gives a clear failure instead of exhausting memory.
//
// Formats: whatever Qt's image readers take (JPEG, PNG, GIF, BMP, and with Qt's image-format
// plugins TIFF and WebP), and HEIF/AVIF through libheif. A file is judged by its content, not
// its name.
//
// Damaged files: a file that yields no picture at all is refused with a reason; one whose data
// stops early but still yields part of its picture (a JPEG cut short decodes to its top rows
// over grey) is kept, and the caller gets a PhotoLoadWarning naming the file and saying how
// much of it could be read.
#pragma once

#include "platform/picture/Picture.h"

#include <QImage>
#include <QList>
#include <QString>

// A picture file that was read only in part: the file, and a sentence for the user.
struct PhotoLoadWarning
{
    QString path;
    QString message;
};

// One read of a picture file as loadPicture makes it: the file, the fraction of its sides
// asked for, and the file's size and change time when the read was named, so that a file
// replaced under the same name names another read. Two equal reads give the same picture.
struct PictureFileRead
{
    QString path;
    double scale = 1.0;
    qint64 bytes = -1;
    qint64 modifiedMs = 0;

    // The read of `path` at `scale` as the file stands now (one stat, nothing decoded).
    static PictureFileRead of(const QString &path, double scale);
    // No file: nothing to read ahead.
    bool isNull() const { return path.isEmpty(); }
    // RecordImageLoader::loadPicture(path, nullptr, scale).
    kv::Picture load() const;
    bool operator==(const PictureFileRead &) const = default;
};

class RecordImageLoader
{
public:
    // Largest picture read: this many pixels, and at most kMaxImageSide on either side.
    static constexpr qint64 kMaxImagePixels = 200ll * 1000 * 1000;
    static constexpr int kMaxImageSide = 32768;
    // The decoder's allocation limit in megabytes.
    static constexpr int kAllocationLimitMB = 1024;
    // Largest file whose metadata is read whole (a WebP's EXIF chunk lies after its pixels).
    static constexpr qint64 kMaxMetadataFileBytes = 256ll * 1024 * 1024;

    // Whether the file's content is a picture this loader can read (damaged or not): used to
    // tell photos from clips. A file in a picture format whose header is unreadable is not.
    static bool isPhotoFile(const QString &path);
    // Whether the file's name is that of a picture format, whether or not its content can be
    // read: such a file that is no photo is refused as a damaged picture, not tried as a clip.
    static bool hasPhotoName(const QString &path);

    // The picture in the file, turned upright by its EXIF orientation; a null image (reason in
    // *error, also logged) for a missing, unreadable, damaged or too large file. A `scale` below
    // 1 says that the caller needs no more than that fraction of each side: a JPEG is then
    // decoded directly at a half, a quarter or an eighth of its size, whichever is the smallest
    // that still keeps `scale` of it; a still WebP at `scale` of each side, rounded up (other
    // formats decode whole). A picture read only in part is returned, and a warning is appended
    // to *warnings.
    static QImage loadImage(const QString &path, QString *error = nullptr, double scale = 1.0,
                            QList<PhotoLoadWarning> *warnings = nullptr);
    // The same as a picture of the picture layer, always over the file's whole upright size
    // (extent (0, 0, width, height)), however reduced the pixels behind it were decoded.
    static kv::Picture loadPicture(const QString &path, QString *error = nullptr, double scale = 1.0);
    // The upright size the file's header declares, nothing decoded; empty when unreadable.
    static QSize uprightSize(const QString &path);
};

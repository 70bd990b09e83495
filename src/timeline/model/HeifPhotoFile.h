// A HEIF photo file (HEIC from phones, and AVIF) read through libheif, which Qt has no reader
// for. The size is known from the header before anything is decoded, so the caller's size
// limit holds before the decoder allocates the picture.
//
// Orientation: a file that carries its own turn or mirror (the container's "irot"/"imir"
// properties, as phones write them) is turned by libheif, and its EXIF orientation is then
// only a record of how the camera was held and is not applied a second time. A file without
// them (as converters make from a turned JPEG, keeping its EXIF block) is turned by the EXIF
// orientation, as the JPEG was.
#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

#include <memory>

struct heif_context;
struct heif_image_handle;

class HeifPhotoFile
{
public:
    // Whether the file begins as a HEIF container that libheif can read (judged from its
    // first bytes, whatever the file's name).
    static bool isHeif(const QString &path);

    // Opens the file and its primary picture; false (reason in *error) for a damaged,
    // cut-short or unsupported file.
    bool open(const QString &path, QString *error);

    // The upright size, read from the header.
    QSize uprightSize() const;
    // The whole picture decoded upright to 8-bit RGB(A); a null image (reason in *error).
    QImage decode(QString *error) const;

private:
    QImageIOHandler::Transformations exifTransformation() const;

    std::shared_ptr<heif_context> context_;
    std::shared_ptr<heif_image_handle> handle_;
    bool ownTransformations_ = false; // the file turns or mirrors the picture itself
};

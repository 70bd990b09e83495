// What the photo track's import does with one file before any widget exists: the copy into the
// temporary folder under a free name, the re-rendering of a photo whose pixel size disagrees
// with its stated size, the scaled-down preview copy of a large photo, and the record. Runs on
// the import worker thread; touches no widget.
//
// A photo is decoded once, at the smallest scale its largest picture needs (a JPEG at 1/2, 1/4
// or 1/8 by libjpeg, a WebP by libwebp's own scaling): the stated-size check takes the
// resolution that comes with that read, the preview is scaled from it and the thumbnail from the
// preview. Only a photo that must be re-rendered is decoded whole; exports read the copy whole.
// A file that states no resolution states 72 dpi, so it is copied as it is.
//
// Free names are reserved as they are found (the file is created exclusively), so two imports
// of files with the same name never write to one copy. A re-rendered or scaled-down picture is
// written in the format its name says (a ".png" copy holds PNG data).
#pragma once

#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/RecordImageLoader.h"

#include <QImage>
#include <QString>

#include <memory>

// One loaded photo or clip: its record and what the item view shows of it.
struct PhotoItemData
{
    std::shared_ptr<PhotoLineItem> record;
    bool isVideo = false;
    float videoLength = 0;
};

class PhotoItemLoader
{
public:
    // Largest preview picture; larger photos get a scaled-down copy.
    static constexpr int kSmallWidth = 1000, kSmallHeight = 700;

    // A free path in `folder` for a copy of `path`: its file name, else "stem_N.ext" with N
    // from 0 (a name without extension gets "stem_N."). The file is created empty to reserve
    // it; an empty result when the folder cannot be written.
    static QString getHandleCopyPath(const QString &path, const QString &folder);

    // A re-rendered copy of a photo whose pixel size differs from its stated size by more than
    // one point, or empty when it needs none (or cannot be read). A photo read only in part
    // adds its warning.
    static QString verifyErrorPhoto(const QString &path, const QString &folder,
                                    QList<PhotoLoadWarning> *warnings = nullptr);
    // A copy scaled into 1000 x 700 of a larger photo, or empty.
    static QString smallBigPhoto(const QString &path, const QString &folder);

    // The photo's copies and its still-image record; null (reason in *error, no copy left)
    // when nothing could be copied or the picture cannot be decoded. A picture read only in
    // part is kept and *warning says how much could be read.
    static std::unique_ptr<PhotoItemData> loadImageFromPath(const QString &path, QString *error = nullptr,
                                                            QString *warning = nullptr);
    // The clip linked (else copied) into the temporary folder and its record.
    static std::unique_ptr<PhotoItemData> loadVideoFromPath(const QString &path, float length, QString *error = nullptr);
    // A photo, or a clip with video; null (reason for the user in *error) for anything else.
    // A file kept in part (a picture or clip cut short) sets *warning.
    static std::unique_ptr<PhotoItemData> loadFromPath(const QString &path, QString *error = nullptr,
                                                       QString *warning = nullptr);
};

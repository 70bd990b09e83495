// What the DVD library asks of a title object. The application's titles implement it; the
// library otherwise compares titles by identity.
#pragma once

#include <QList>
#include <QMetaType>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>

class QPainter;

class DVDTitleSource {
public:
    virtual ~DVDTitleSource() = default;

    // YES when the title's button shows moving video (the frame is then filled black behind it
    // and cut by the frame style's mask).
    virtual bool useVideoFrame() const = 0;

    // Draws the title's picture at a menu time (microseconds; INT64_MAX asks for a still
    // thumbnail) over the whole device of `context`. The painter draws on a raster picture with
    // the usual top-left row order and is already clipped to the title's area.
    virtual void fillImageAtTime(int64_t time, QPainter *context) = 0;

    // The menu page size in points (640 x 480 or 854 x 480), sent when titles are laid out.
    virtual void setVideoSize(QSizeF size) = 0;

    // Calls of the menu video; optional.
    virtual void setCurrentTime(int64_t time) {}
    virtual void setExportMovie(bool exportMovie) {}
    virtual void flushOperation() {}

    // A file that already holds the title in the DVD format, or empty.
    virtual QString outputTitleFile() const { return {}; }
};

using DVDTitleList = QList<std::shared_ptr<DVDTitleSource>>;
Q_DECLARE_METATYPE(DVDTitleList)

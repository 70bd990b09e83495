// A bitmap subtitle: its ARGB picture and where it lies in the video picture, origin bottom-left.
#pragma once

#include <QImage>
#include <QPoint>

struct LMSubtitlePicture {
    QImage image;   // QImage::Format_ARGB32 (straight alpha)
    QPoint origin;  // lower-left corner in video picture coordinates, y up

    bool isNull() const { return image.isNull(); }
};

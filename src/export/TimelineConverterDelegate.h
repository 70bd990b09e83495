// What the timeline converter asks of its owner (the main window controller).
#pragma once

#include "platform/picture/Picture.h"

#include <QList>

#include <memory>

class TimelineOutputMusicItem;

class TimelineConverterDelegate {
public:
    virtual ~TimelineConverterDelegate() = default;
    // The timeline's length in seconds; asked on the main thread when an export starts.
    virtual double videoDuration() = 0;
    // The composed picture of the timeline at that time (seconds) at the output size; asked on
    // the frame thread, once per output picture.
    virtual kv::Picture getVideoImageAtTime(double time) = 0;
    // Every piece of sound to be heard, sorted by start ascending; asked once per export on the
    // export's audio thread.
    virtual QList<std::shared_ptr<TimelineOutputMusicItem>> getMusicItemArrays() = 0;
};

// Where the data of a file really ends: a copy broken off before its end (a failed copy, a
// download cut short) still states its whole length in its header, and a demultiplexer with an
// index (MP4, QuickTime) lists packets that are not there. The probe reads packets of one
// stream of its own demultiplexer (never a media's), at a few seek points.
#pragma once

#include <cstdint>

struct AVFormatContext;
struct AVPacket;

class LMReadableEndProbe {
public:
    struct Result {
        bool whole = false;      // packets reach into the stream's last half second
        int64_t end = 0;         // where the packets that can be read end (media time, us)
        int64_t lastReached = 0; // the latest seek point from which packets still came
    };

    // `context`: an opened demultiplexer of its own (none: nothing readable); `streamIndex`
    // the stream whose packets count; `startTime` the container's start (microseconds).
    LMReadableEndProbe(AVFormatContext *context, int streamIndex, int64_t startTime);
    ~LMReadableEndProbe();
    LMReadableEndProbe(const LMReadableEndProbe &) = delete;
    LMReadableEndProbe &operator=(const LMReadableEndProbe &) = delete;

    // For a media of `length` microseconds: a whole file costs one seek; a file cut short a
    // search to a hundredth of its length and a read from there to where its data ends.
    Result find(int64_t length);

private:
    // Whether a packet of the stream that lasts past `time` (media time) comes after a seek to
    // it; `end` becomes the latest packet end seen (media time).
    bool reaches(int64_t time, int64_t *end);
    // Reads on to the end of the input; the latest packet end of the stream (media time).
    int64_t readToEnd(int64_t end);
    // The end (microseconds, container clock) of the next whole packet of the stream;
    // kOtherPacket for another stream's packet, a damaged one or one without a time; kFailed
    // at the end of the input or on a read error.
    int64_t readPacketEnd();
    // The stream's own stated end (its sound may run on after its pictures, or the reverse).
    int64_t statedEnd(int64_t length) const;

    static constexpr int64_t kFailed = INT64_MIN + 1;
    static constexpr int64_t kOtherPacket = INT64_MIN + 2;

    AVFormatContext *context_;
    int index_;
    int64_t start_;
    AVPacket *packet_;
};

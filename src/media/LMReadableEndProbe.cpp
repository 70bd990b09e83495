/*
 * Finds how far a stream's packets really go by seeking and reading. find() tries a point near the
 * stated end, then the start, then bisects between the two and reads on from the last point that
 * worked. These steps share one demultiplexer whose position moves with every seek and read, so
 * their order matters. Packet ends are on the container's clock; subtracting start_ turns them
 * into media time.
 */
#include "media/LMReadableEndProbe.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

// Enough for a group of pictures of several seconds with its sound.
constexpr int kPacketsPerSeek = 4000;
// A whole file has packets that last into the final half second of the stream.
constexpr int64_t kTail = 500000;

} // namespace

LMReadableEndProbe::LMReadableEndProbe(AVFormatContext *context, int streamIndex, int64_t startTime)
    : context_(context), index_(streamIndex), start_(startTime), packet_(av_packet_alloc())
{
    // A bad index drops the context, which find() answers with an empty result. The other methods
    // index the stream without checking it again.
    if (!context_ || index_ < 0 || unsigned(index_) >= context_->nb_streams)
        context_ = nullptr;
}

LMReadableEndProbe::~LMReadableEndProbe()
{
    // The context is not closed here; it stays the caller's.
    av_packet_free(&packet_);
}

int64_t LMReadableEndProbe::statedEnd(int64_t length) const
{
    const AVStream *stream = context_->streams[index_];
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
        return length;
    const int64_t first = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // A stream starting at 0 with duration 900000 in a base of 1/90000 ends at 10 s, even if the
    // media lasts 12 s.
    return std::min(length, av_rescale_q(first + stream->duration, stream->time_base, AV_TIME_BASE_Q) - start_);
}

LMReadableEndProbe::Result LMReadableEndProbe::find(int64_t length)
{
    Result result;
    if (!context_ || !packet_ || length <= 0)
        return result;
    const int64_t stated = statedEnd(length);
    // 9.5 s for a stated end of 10 s. A stream of 0.6 s is tested at its middle, 0.3 s, because
    // half its length is less than the usual tail.
    const int64_t tail = std::max<int64_t>(0, stated - std::min(kTail, stated / 2));
    if (reaches(tail, &result.end)) {
        result.whole = true;
        result.end = length;
        result.lastReached = tail;
        return result;
    }
    // The failed test may have stored a packet end, so measuring starts afresh.
    result.end = 0;
    if (!reaches(0, &result.end))
        return result;
    // The latest time still reached, to a hundredth of the length, then every packet from
    // there to where the data ends.
    int64_t low = 0;
    int64_t high = tail;
    // Throughout, packets were reached from `low` but not from `high`. For 60 s the gap shrinks
    // from 59.5 s to at most 0.6 s in seven steps; the floor of 10000 microseconds applies to
    // media under one second.
    while (high - low > std::max<int64_t>(10000, length / 100)) {
        const int64_t middle = low + (high - low) / 2;
        int64_t seen = 0;
        if (reaches(middle, &seen))
            low = middle;
        else
            high = middle;
    }
    int64_t seen = 0;
    // The last test may have left the demultiplexer elsewhere, so this seeks back to `low`. It
    // also consumes packets that readToEnd() will not see again, hence `seen`.
    reaches(low, &seen);
    result.lastReached = low;
    result.end = std::min(length, readToEnd(std::max(result.end, seen)));
    return result;
}

bool LMReadableEndProbe::reaches(int64_t time, int64_t *end)
{
    const int64_t target = start_ + time;
    // With stream -1 the target is in microseconds. The first attempt lands at or before the
    // target; the second also accepts a later point.
    if (av_seek_frame(context_, -1, target, AVSEEK_FLAG_BACKWARD) < 0 && av_seek_frame(context_, -1, target, 0) < 0)
        return false;
    // Packets of other streams count towards the limit too.
    for (int count = 0; count < kPacketsPerSeek; ++count) {
        const int64_t packetEnd = readPacketEnd();
        if (packetEnd == kFailed)
            return false;
        if (packetEnd == kOtherPacket)
            continue;
        *end = std::max(*end, packetEnd - start_);
        // A packet ending exactly at the target does not count. Its end has been recorded all the
        // same, even if the result is false.
        if (packetEnd > target)
            return true;
    }
    return false;
}

// Continues from the current position without a packet limit, so a preceding reaches() decides
// where it starts.
int64_t LMReadableEndProbe::readToEnd(int64_t end)
{
    for (int64_t packetEnd = 0; (packetEnd = readPacketEnd()) != kFailed;) {
        if (packetEnd != kOtherPacket)
            end = std::max(end, packetEnd - start_);
    }
    return end;
}

int64_t LMReadableEndProbe::readPacketEnd()
{
    if (av_read_frame(context_, packet_) < 0)
        return kFailed;
    int64_t result = kOtherPacket;
    // Packets flagged corrupt or without data do not prove that the file reaches this far.
    const bool whole = !(packet_->flags & AV_PKT_FLAG_CORRUPT) && packet_->size > 0;
    const int64_t time = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
    if (packet_->stream_index == index_ && whole && time != AV_NOPTS_VALUE) {
        const AVStream *stream = context_->streams[index_];
        // A packet at 90000 lasting 3600 in a base of 1/90000 ends at 1040000 microseconds. An
        // unknown duration is 0 and adds nothing.
        result = av_rescale_q(time + std::max<int64_t>(0, packet_->duration), stream->time_base, AV_TIME_BASE_Q);
    }
    av_packet_unref(packet_);
    return result;
}

/*
 * Feeds the packets of one stream to the composition. avstream() opens the source and picks the
 * stream, and readFrame() filters the demultiplexer's output down to it while recording how far it
 * has come. Archiving covers path, position and rate, not the stream index or the reading state.
 */
#include "media/LMMovieCompositionTrack.h"

#include "media/LMFFCommon.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

KV_REGISTER_CODING_CLASS(LMMovieCompositionTrack);

LMMovieCompositionTrack::LMMovieCompositionTrack() = default;

LMMovieCompositionTrack::~LMMovieCompositionTrack() { _source.reset(); }

void LMMovieCompositionTrack::open()
{
    if (_source)
        _source->open();
}

// Does not call open() itself, unlike the stream accessors; open the source first to get the
// probed value.
double LMMovieCompositionTrack::startTime() const
{
    return _source ? lm_ff_time_to_double(_source->start_time()) : 0.0;
}

int32_t LMMovieCompositionTrack::codecID()
{
    const AVCodecParameters *par = codecContext();
    return par ? int32_t(par->codec_id) : 0;
}

AVCodecParameters *LMMovieCompositionTrack::codecContext()
{
    AVStream *stream = avstream();
    return stream ? stream->codecpar : nullptr;
}

// The pointer belongs to the source's demultiplexer context and lasts no longer than that, so it
// is looked up again on each call.
AVStream *LMMovieCompositionTrack::avstream()
{
    open();
    const AVFormatContext *context = _source ? _source->formatContext() : nullptr;
    if (!context || !context->streams || _track < 0 || unsigned(_track) >= context->nb_streams)
        return nullptr;
    return context->streams[_track];
}

// On true the packet holds data that the caller must unref. End of file and read errors look the
// same here.
bool LMMovieCompositionTrack::readSourceFrame(AVPacket *packet)
{
    AVFormatContext *context = _source ? _source->formatContext() : nullptr;
    if (!context || !packet)
        return false;
    return av_read_frame(context, packet) >= 0;
}

bool LMMovieCompositionTrack::readFrame(AVPacket *packet)
{
    AVStream *stream = avstream();
    while (stream && readSourceFrame(packet)) {
        if (packet->stream_index != _track) {
            // Releases the other stream's data before the packet is reused; without this each
            // skipped packet would leak.
            av_packet_unref(packet);
            continue;
        }
        // A packet without a decoding time keeps the previous one, so the slicing still moves on.
        const int64_t time = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        // A time of 180000 in a base of 1/90000 becomes 2000000 microseconds, stored as 2.0
        // seconds.
        if (time != AV_NOPTS_VALUE)
            _dts = lm_ff_time_to_double(av_rescale_q(time, stream->time_base, AVRational{1, 1000000}));
        return true;
    }
    // Also reached when there is no stream or a read fails, so a caller looping on finished()
    // comes to an end.
    _finished = true;
    return false;
}

int LMMovieCompositionTrack::mediaType()
{
    const AVCodecParameters *par = codecContext();
    return par ? int(par->codec_type) : int(AVMEDIA_TYPE_UNKNOWN);
}

void LMMovieCompositionTrack::encodeWithCoder(kv::KeyedArchiver &coder)
{
    coder.encodeObject(path(), QStringLiteral("path"));
    coder.encodeDouble(_position, QStringLiteral("position"));
    coder.encodeDouble(_rate, QStringLiteral("rate"));
}

bool LMMovieCompositionTrack::initWithCoder(kv::KeyedUnarchiver &coder)
{
    const QString file = coder.decodeString(QStringLiteral("path"));
    if (!file.isEmpty())
        setPath(file);
    const double position = coder.decodeDouble(QStringLiteral("position"));
    const double rate = coder.decodeDouble(QStringLiteral("rate"));
    // Checked before either field is assigned. An infinite or NaN position would otherwise reach
    // the export's slice arithmetic and its conversion to integer time stamps.
    if (!std::isfinite(position) || !std::isfinite(rate)) {
        coder.failWithError(QStringLiteral("LMMovieCompositionTrack: position or rate is not a number"));
        return false;
    }
    _position = position;
    _rate = rate;
    return !coder.failed();
}

// Replaces the source alone; _track, _finished and _dts keep their values.
void LMMovieCompositionTrack::setPath(const QString &path) { _source = LMMediaSource::mediaWithPath(path); }

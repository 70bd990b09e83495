#include "media/LMFFMedia.h"

#include "media/LMFFMediaStream.h"
#include "media/LMFFMovieLink.h"
#include "media/LMMediaSource.h"
#include "media/LMReadableEndProbe.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr int64_t kReadAhead = 2000000;   // at most two seconds of read-ahead for one stream
constexpr int kMaxSeekPackets = 1001;     // packets read forward after a seek
// A picture asked for further ahead than this is reached by a seek rather than by decoding on.
constexpr int64_t kSeekAhead = 2000000;
// After a seek the first picture must be a key picture shown no later than the target; the
// demultiplexer is sent back this much further (doubling) each time it is not, a few times.
constexpr int64_t kKeyBackoff = 500000;
constexpr int kMaxKeyBackoffs = 6;
// Packets looked at for the first picture after a seek.
constexpr int kMaxKeySearchPackets = 256;
// A lossy sound decoder needs the frames before a time to give it: the encoder's priming at
// the start (AAC, MP3: skipped by the decoder), the overlap of the frame before and MP3's bit
// reservoir. A seek of a media without pictures lands this much earlier; the frames before
// the time are dropped after decoding.
constexpr int64_t kSoundPreroll = 100000;
// The tail of a stated length that is read to find where the sound really ends.
constexpr int64_t kSoundTail = 2000000;

bool isLossySound(const AVStream *stream)
{
    if (!stream || !stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return false;
    const AVCodecDescriptor *codec = avcodec_descriptor_get(stream->codecpar->codec_id);
    return codec && (codec->props & AV_CODEC_PROP_LOSSY);
}

// The end of a packet in its stream's time base, less the samples its encoder marked as padding
// to be dropped (AV_NOPTS_VALUE without a time).
int64_t soundPacketEnd(const AVPacket *packet, const AVStream *stream)
{
    const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (time == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    int64_t end = time + std::max<int64_t>(0, packet->duration);
    size_t size = 0;
    const uint8_t *skip = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    const int rate = stream->codecpar->sample_rate;
    if (skip && size >= 8 && rate > 0)
        end -= av_rescale_q(AV_RL32(skip + 4), AVRational{1, rate}, stream->time_base);
    return end;
}

// A time in microseconds in a video stream's time base, rounded down: in a coarse time base
// (1/25 s in AVI) the picture shown at 0.1 s is the one of tick 2, not of tick 3.
int64_t pictureTime(int64_t time, AVRational timebase)
{
    return av_rescale_q_rnd(time, AV_TIME_BASE_Q, timebase, AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

QString errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

LMFFMedia::LMFFMedia() : _last_pts(AV_NOPTS_VALUE), packet_(av_packet_alloc()) {}

LMFFMedia::~LMFFMedia()
{
    _movie = nullptr;
    // The streams' decoders go before the demultiplexer that owns their streams.
    _streams.clear();
    _source.reset();
    av_packet_free(&packet_);
}

std::shared_ptr<LMFFMedia> LMFFMedia::copy() const
{
    auto media = std::make_shared<LMFFMedia>();
    media->setMovie_position(_movie_position);
    media->setSource(_source ? _source->copy() : nullptr);
    media->setSelectStreams(_selectStreams);
    media->setSelectAudios(_selectAudios);
    media->setSelectSubtitles(_selectSubtitles);
    media->soundLength_ = soundLength_;
    return media;
}

AVFormatContext *LMFFMedia::formatContext() const { return _source ? _source->formatContext() : nullptr; }

bool LMFFMedia::isOpen() const { return formatContext() != nullptr; }

void LMFFMedia::open()
{
    if (!_source)
        return;
    _source->open();
    AVFormatContext *context = formatContext();
    if (!context)
        return;
    const QList<uint32_t> palette = _source->palette();
    for (unsigned i = unsigned(_streams.size()); i < context->nb_streams; ++i) {
        auto stream = std::make_shared<LMFFMediaStream>();
        stream->setMedia(this);
        stream->setStream(context->streams[i]);
        if (stream->isSubtitle() && !palette.isEmpty())
            stream->fillPalette(palette);
        if (!_selectStreams || _selectStreams->contains(int(i)))
            stream->open();
        stream->setEnable(stream->isOpen());
        _streams.append(stream);
    }
    updateSelectStreams();
    if (!soundLength_)
        soundLength_ = decodedSoundLength();
}

std::optional<int64_t> LMFFMedia::decodedSoundLength() const
{
    const AVFormatContext *context = formatContext();
    const auto audio = audioStream();
    if (!context || !_source || _source->isDVD() || !audio || !isLossySound(audio->stream()))
        return std::nullopt;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return std::nullopt;
    }
    const std::shared_ptr<LMMediaSource> source = _source->copy();
    if (!source)
        return std::nullopt;
    source->open();
    AVFormatContext *reading = source->formatContext();
    const int index = audio->stream()->index;
    if (!reading || unsigned(index) >= reading->nb_streams)
        return std::nullopt;
    const AVStream *stream = reading->streams[index];
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return std::nullopt;
    const auto lastEnd = [&] {
        int64_t end = AV_NOPTS_VALUE;
        while (av_read_frame(reading, packet) >= 0) {
            if (packet->stream_index == index && packet->size > 0) {
                const int64_t packetEnd = soundPacketEnd(packet, stream);
                if (packetEnd != AV_NOPTS_VALUE)
                    end = end == AV_NOPTS_VALUE ? packetEnd : std::max(end, packetEnd);
            }
            av_packet_unref(packet);
        }
        return end;
    };
    // The tail first; a stated length beyond the sound (an estimate) finds nothing there.
    const int64_t stated = context->duration != AV_NOPTS_VALUE ? context->duration : 0;
    int64_t end = AV_NOPTS_VALUE;
    if (stated > kSoundTail && av_seek_frame(reading, -1, start_time() + stated - kSoundTail, AVSEEK_FLAG_BACKWARD) >= 0)
        end = lastEnd();
    if (end == AV_NOPTS_VALUE && (stated <= kSoundTail || av_seek_frame(reading, -1, start_time(), AVSEEK_FLAG_BACKWARD) >= 0))
        end = lastEnd();
    av_packet_free(&packet);
    if (end == AV_NOPTS_VALUE)
        return std::nullopt;
    const int64_t length = av_rescale_q(end, stream->time_base, AV_TIME_BASE_Q) - start_time();
    return length > 0 ? std::optional<int64_t>(length) : std::nullopt;
}

void LMFFMedia::updateSelectStreams()
{
    const bool dvd = _source && _source->isDVD();
    int audioNumber = 0;
    int subtitleNumber = 0;
    for (int i = 0; i < _streams.size(); ++i) {
        LMFFMediaStream *stream = _streams[i].get();
        if (_selectStreams && !_selectStreams->contains(i)) {
            stream->close();
            stream->setEnable(false);
        } else {
            stream->open();
            stream->setEnable(stream->isOpen());
        }
        if (!stream->isOpen())
            continue;
        if (stream->isAudio() && _selectAudios) {
            const int number = dvd && stream->stream() ? (stream->stream()->id & 0xf) : audioNumber;
            stream->setEnable(_selectAudios->contains(number));
            ++audioNumber;
        } else if (stream->isSubtitle() && _selectSubtitles) {
            const int number = dvd && stream->stream() ? (stream->stream()->id & 0xf) : subtitleNumber;
            stream->setEnable(_selectSubtitles->contains(number));
            ++subtitleNumber;
        }
    }
}

int64_t LMFFMedia::start_time() const
{
    const AVFormatContext *context = formatContext();
    if (!context || context->start_time == AV_NOPTS_VALUE)
        return 0;
    return context->start_time;
}

QList<std::shared_ptr<LMFFMediaStream>> LMFFMedia::enabledOfType(int type) const
{
    QList<std::shared_ptr<LMFFMediaStream>> result;
    for (const auto &stream : _streams) {
        if (stream->enable() && stream->mediaType() == type)
            result.append(stream);
    }
    return result;
}

QList<std::shared_ptr<LMFFMediaStream>> LMFFMedia::audios() const { return enabledOfType(AVMEDIA_TYPE_AUDIO); }
QList<std::shared_ptr<LMFFMediaStream>> LMFFMedia::videos() const { return enabledOfType(AVMEDIA_TYPE_VIDEO); }
QList<std::shared_ptr<LMFFMediaStream>> LMFFMedia::subtitles() const { return enabledOfType(AVMEDIA_TYPE_SUBTITLE); }

QStringList LMFFMedia::audioNames() const
{
    if (_source) {
        if (auto names = _source->audioNames())
            return *names;
    }
    QStringList names;
    for (const auto &stream : _streams) {
        if (stream->isOpen() && stream->isAudio())
            names << stream->language();
    }
    return names;
}

QStringList LMFFMedia::subtitleNames() const
{
    if (_source) {
        if (auto names = _source->subtitleNames())
            return *names;
    }
    QStringList names;
    for (const auto &stream : _streams) {
        if (stream->isOpen() && stream->isSubtitle())
            names << stream->language();
    }
    return names;
}

std::shared_ptr<LMFFMediaStream> LMFFMedia::audioStream() const
{
    const auto list = audios();
    return list.isEmpty() ? nullptr : list.last();
}

std::shared_ptr<LMFFMediaStream> LMFFMedia::videoStream() const
{
    const auto list = videos();
    return list.isEmpty() ? nullptr : list.last();
}

std::shared_ptr<LMFFMediaStream> LMFFMedia::subtitleStream() const
{
    const auto list = subtitles();
    return list.isEmpty() ? nullptr : list.last();
}

bool LMFFMedia::hasAudio() const { return !audios().isEmpty(); }

bool LMFFMedia::hasVideo() const { return !videos().isEmpty() && !(_movie && _movie->disableVideo()); }

bool LMFFMedia::hasSubtitle() const { return !subtitles().isEmpty(); }

LMFFVideoFormat LMFFMedia::videoFormat() const
{
    const auto stream = videoStream();
    return stream ? stream->videoFormat() : LMFFVideoFormat{0, 0, 0};
}

int LMFFMedia::displayRotation() const
{
    const auto stream = videoStream();
    return stream ? stream->displayRotation() : 0;
}

LMFFVideoFormat LMFFMedia::displayVideoFormat() const
{
    LMFFVideoFormat format = videoFormat();
    if (displayRotation() % 180 != 0)
        std::swap(format.width, format.height);
    return format;
}

float LMFFMedia::framerate() const
{
    const auto stream = videoStream();
    return stream ? stream->framerate() : 0.0f;
}

int LMFFMedia::videoBitrate() const
{
    const auto stream = videoStream();
    return stream ? stream->bitrate() : 0;
}

int LMFFMedia::audioBitrate() const
{
    const auto stream = audioStream();
    return stream ? stream->bitrate() : 0;
}

int64_t LMFFMedia::fileBitrate() const
{
    const AVFormatContext *context = formatContext();
    return context ? context->bit_rate : 0;
}

int64_t LMFFMedia::duration() const
{
    if (soundLength_)
        return *soundLength_;
    const AVFormatContext *context = formatContext();
    if (!context || context->duration == AV_NOPTS_VALUE || context->duration < 0)
        return 0;
    return context->duration;
}

int64_t LMFFMedia::readableDuration() const
{
    const int64_t length = duration();
    const auto reference = hasVideo() ? videoStream() : audioStream();
    if (length <= 0 || !_source || !reference || !reference->stream())
        return length;
    const std::shared_ptr<LMMediaSource> source = _source->copy();
    if (!source)
        return length;
    source->open();
    LMReadableEndProbe probe(source->formatContext(), reference->stream()->index, start_time());
    const LMReadableEndProbe::Result found = probe.find(length);
    if (found.whole || !reference->isVideo())
        return std::min(length, found.end);
    // Pictures whose data is there may still not decode (their references lie in the lost
    // part): the end is where the pictures this media's own decoding gives end.
    const std::shared_ptr<LMFFMedia> decoding = copy();
    decoding->open();
    return std::min(found.end, decoding->lastPictureEndFrom(found.lastReached));
}

int64_t LMFFMedia::lastPictureEndFrom(int64_t time)
{
    const auto stream = videoStream();
    if (!stream)
        return 0;
    seek(time);
    int64_t end = 0;
    const auto note = [&] {
        const AVFrame *frame = stream->frame();
        if (frame->data[0] && frame->pts != AV_NOPTS_VALUE)
            end = std::max(end, av_rescale_q(frame->pts + std::max<int64_t>(0, frame->pkt_duration), stream->timebase(),
                                             AV_TIME_BASE_Q)
                                    - start_time());
    };
    note(); // a seek may already have made the first picture current
    for (bool more = true; more;) {
        more = forwardNextPacket();
        while (stream->takePendingFrame())
            note();
    }
    return end;
}

QString LMFFMedia::formatName() const
{
    const AVFormatContext *context = formatContext();
    return context && context->iformat && context->iformat->name ? QString::fromUtf8(context->iformat->name) : QString();
}

bool LMFFMedia::seekDemuxer(int64_t demuxTarget, int64_t target, bool first)
{
    AVFormatContext *context = formatContext();
    if (av_seek_frame(context, -1, demuxTarget, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    if (!first) {
        // Before the first key picture of the index: the first one there is.
        return av_seek_frame(context, -1, demuxTarget, 0) >= 0;
    }
    if (_streams.size() == 1 && _streams[0]->isSubtitle() && target == 0)
        return av_seek_frame(context, 0, 0, AVSEEK_FLAG_FRAME) >= 0;
    return av_seek_frame(context, -1, std::max<int64_t>(0, target), AVSEEK_FLAG_BACKWARD) >= 0;
}

int LMFFMedia::readToFirstPicture(LMFFMediaStream *video, int64_t target)
{
    AVFormatContext *context = formatContext();
    const int index = video->stream() ? video->stream()->index : -1;
    for (int count = 0; count < kMaxKeySearchPackets; ++count) {
        if (av_read_frame(context, packet_) < 0)
            return -1;
        if (packet_->stream_index != index) {
            forwardPacket(packet_);
            av_packet_unref(packet_);
            continue;
        }
        const int64_t time = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        const bool usable = (packet_->flags & AV_PKT_FLAG_KEY) && (time == AV_NOPTS_VALUE || time <= target);
        // Decoded either way: when no earlier start is found this is where decoding starts.
        forwardPacket(packet_);
        av_packet_unref(packet_);
        return usable ? 1 : 0;
    }
    return -1;
}

void LMFFMedia::seek(int64_t time)
{
    _last_pts = AV_NOPTS_VALUE;
    eof_ = false;
    AVFormatContext *context = formatContext();
    if (!context)
        return;
    const int64_t target = start_time() + time;
    const QString format = formatName();
    const auto video = hasVideo() ? videoStream() : nullptr;
    int64_t demuxTarget = std::max<int64_t>(0, format == QLatin1String("rm") ? target - 100000 : target);
    // Lossy sound alone: back to where its decoder has what it needs to give the time, and at
    // the start to the first packet (before time 0 when the encoder's priming is stored before
    // it), so the priming is decoded and dropped rather than the first frame coming out faded.
    if (!video && soundLength_)
        demuxTarget = target - kSoundPreroll;
    const int64_t videoTarget = video ? pictureTime(target, video->timebase()) : AV_NOPTS_VALUE;

    // A demultiplexer without an index (program streams) lands on any packet at or before the
    // time, often inside a group of pictures whose key picture lies earlier: the decoder would
    // drop every picture up to the next key picture, which is shown after the time. So the
    // first picture read must be a key picture shown no later than the target (an open group's
    // leading pictures are shown before their key picture and need the group before); when it
    // is not, the demultiplexer goes back further. Indexed containers pass at once.
    int64_t backoff = 0;
    for (int attempt = 0;; ++attempt) {
        const int64_t start = std::min(demuxTarget, std::max<int64_t>(0, demuxTarget - backoff));
        for (const auto &stream : _streams) {
            if (stream->isOpen())
                stream->seek(stream->isVideo() ? pictureTime(target, stream->timebase())
                                               : av_rescale_q(target, AV_TIME_BASE_Q, stream->timebase()));
        }
        _last_pts = AV_NOPTS_VALUE;
        eof_ = false;
        const bool sought = seekDemuxer(start, target, attempt == 0);
        // Nothing lies before the container's start: decoding begins with its first picture.
        if (!video || !sought || start <= start_time() || attempt >= kMaxKeyBackoffs)
            break;
        if (readToFirstPicture(video.get(), videoTarget) != 0)
            break;
        backoff = backoff == 0 ? kKeyBackoff : backoff * 2;
    }

    if (format == QLatin1String("asf")) {
        bool read = forwardNextPacket();
        for (int k = 0; read && _last_pts != AV_NOPTS_VALUE && _last_pts > target && k < 10; ++k) {
            av_seek_frame(context, -1, std::max<int64_t>(0, target - k * 2500000), AVSEEK_FLAG_BACKWARD);
            read = forwardNextPacket();
        }
    }

    for (int count = 0; count < kMaxSeekPackets; ++count) {
        if (_last_pts != AV_NOPTS_VALUE && _last_pts >= target)
            break;
        if (!forwardNextPacket())
            break;
        // Pictures before the target are passed through as they come, so few wait.
        if (video)
            video->showFrameAt(videoTarget);
    }
    if (video)
        video->showFrameAt(videoTarget);

    if (format == QLatin1String("mp3")) {
        const auto audio = audioStream();
        while (audio && audio->outputSamples() == 0 && forwardNextPacket()) {
        }
    }
}

QString LMFFMedia::subtitleStringAtTime(int64_t time)
{
    const auto stream = subtitleStream();
    if (!stream)
        return {};
    const int64_t target = av_rescale_q(start_time() + time, AV_TIME_BASE_Q, stream->timebase());
    AVFrame *frame = stream->frame();
    while (frame->pts == AV_NOPTS_VALUE || frame->pts + frame->pkt_duration < target) {
        const int64_t before = _last_pts;
        if (!forwardStream(stream.get()))
            break;
        // Nothing read and nothing decoded: the stream is fed by other reading.
        if (!stream->hasFrame() && _last_pts == before)
            break;
    }
    if (frame->pts == AV_NOPTS_VALUE)
        return {};
    const int64_t offset = target - frame->pts;
    if (offset >= 1 && offset < frame->pkt_duration)
        return stream->subtitleString();
    return {};
}

LMSubtitlePicture LMFFMedia::subtitleAtTime(int64_t time) const
{
    const auto stream = subtitleStream();
    if (!stream)
        return {};
    const int64_t target = av_rescale_q(start_time() + time, AV_TIME_BASE_Q, stream->timebase());
    const AVFrame *frame = stream->frame();
    if (frame->pts == AV_NOPTS_VALUE)
        return {};
    const int64_t offset = target - frame->pts;
    if (offset >= 1 && offset < frame->pkt_duration)
        return stream->subtitle();
    return {};
}

AVFrame *LMFFMedia::videoFrameAtTime(int64_t time) { return readVideoTo(time, true); }

bool LMFFMedia::needsSeekForPicture(const LMFFMediaStream &stream, int64_t target) const
{
    const AVFrame *frame = stream.frame();
    int64_t position = AV_NOPTS_VALUE;
    if (frame->data[0] && frame->pts != AV_NOPTS_VALUE) {
        if (target < frame->pts) {
            // Behind the picture shown: an earlier one exists when others were shown before it,
            // or when the last seek was to a later time. The first picture of the stream
            // stays for times before it.
            return stream.framesShownSinceSeek() > 1
                   || (stream.seekTarget() != AV_NOPTS_VALUE && target < stream.seekTarget());
        }
        position = frame->pts;
    } else {
        position = stream.seekTarget() != AV_NOPTS_VALUE ? stream.seekTarget() : stream.startTime();
    }
    return target - position > av_rescale_q(kSeekAhead, AV_TIME_BASE_Q, stream.timebase());
}

AVFrame *LMFFMedia::readVideoTo(int64_t time, bool allowSeek)
{
    const auto stream = videoStream();
    if (!stream)
        return nullptr;
    AVFrame *frame = stream->frame();
    // Video switched off: its packets are dropped, so reading would never bring a picture.
    if (_movie && _movie->disableVideo())
        return frame->data[0] ? frame : nullptr;
    const int64_t targetTime = start_time() + time;
    const int64_t target = pictureTime(targetTime, stream->timebase());
    if (allowSeek && needsSeekForPicture(*stream, target))
        seek(time);
    // Decode on until the picture shown at the target is known: a later picture has come out
    // of the decoder, or the current one lasts past the target. Bounded by the end of the
    // input, and by packets well past the target for a stream that gives no pictures.
    stream->showFrameAt(target);
    while (!stream->showsTime(target)) {
        if (_last_pts != AV_NOPTS_VALUE && _last_pts > targetTime + kReadAhead && frame->data[0])
            break;
        const bool read = forwardNextPacket();
        stream->showFrameAt(target);
        if (!read)
            break;
    }
    return frame->data[0] ? frame : nullptr;
}

void LMFFMedia::thumbnailAtTime(int64_t time, const std::function<void(AVFrame *)> &block)
{
    const auto stream = videoStream();
    if (!stream)
        return;
    seek(time);
    // Read on to the picture showing at the time: a frame-threaded decoder lags behind the packets.
    AVFrame *frame = videoFrameAtTime(time);
    if (block)
        block(frame);
}

std::shared_ptr<LMFFMediaStream> LMFFMedia::mediaStreamForStreamIndex(int index)
{
    if (index < 0)
        return nullptr;
    if (index >= _streams.size())
        open(); // a stream that appeared while reading (program streams)
    return index < _streams.size() ? _streams[index] : nullptr;
}

bool LMFFMedia::forwardPacket(AVPacket *packet)
{
    if (!packet)
        return false;
    // A packet of a stream we do not know (or cannot open) is dropped.
    const auto stream = mediaStreamForStreamIndex(packet->stream_index);
    if (!stream || !stream->enable())
        return false;
    if (stream->isVideo() && _movie && _movie->disableVideo())
        return false;
    const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (time != AV_NOPTS_VALUE)
        _last_pts = av_rescale_q(time, stream->timebase(), AV_TIME_BASE_Q);
    return stream->decodePacket(packet);
}

bool LMFFMedia::forwardNextPacket()
{
    AVFormatContext *context = formatContext();
    if (!context || !packet_ || eof_)
        return false;
    const int ret = av_read_frame(context, packet_);
    if (ret < 0) {
        eof_ = true;
        if (ret != AVERROR_EOF && !readErrorLogged_) {
            readErrorLogged_ = true;
            qWarning("Reading %s stopped: %s", _source ? qUtf8Printable(_source->path()) : "",
                     qUtf8Printable(errorText(ret)));
        }
        // Decoders with delay give their last frames now.
        bool drained = false;
        for (const auto &stream : _streams) {
            if (stream->enable() && stream->drain())
                drained = true;
        }
        return drained;
    }
    forwardPacket(packet_);
    av_packet_unref(packet_);
    return true;
}

bool LMFFMedia::forwardStream(LMFFMediaStream *stream)
{
    if (!stream)
        return false;
    int64_t limit = _last_pts;
    if (stream->isAudio()) {
        const int64_t sync = av_rescale_q(stream->audio_sync_frame(), stream->audioOutputTimebase(), AV_TIME_BASE_Q);
        limit = limit == AV_NOPTS_VALUE ? sync : std::min(limit, sync);
    }
    const bool fedByVideo = !stream->isVideo() && hasVideo();
    // Reading only forward: the audio must not be repositioned by a seek for pictures.
    if (fedByVideo && _movie && !_movie->exportMovie())
        readVideoTo(_movie->currentTime() - movie_position(), false);
    stream->setHasFrame(false);
    const bool video = stream->isVideo();
    if (video && stream->takePendingFrame())
        return true;
    while (!stream->hasFrame()) {
        if (fedByVideo)
            return true;
        if (_last_pts != AV_NOPTS_VALUE && limit != AV_NOPTS_VALUE && _last_pts >= limit + kReadAhead)
            return true;
        if (!forwardNextPacket())
            return video && stream->takePendingFrame();
        if (video)
            stream->takePendingFrame();
    }
    return true;
}

bool LMFFMedia::readSample(float *buffer, int frames)
{
    if (!buffer || frames <= 0)
        return true;
    const size_t count = size_t(frames) * 2;
    if (scratch_.size() < count)
        scratch_.resize(count);
    for (const auto &stream : audios()) {
        int64_t waiting = stream->outputSamples();
        while (waiting < frames) {
            forwardStream(stream.get());
            const int64_t now = stream->outputSamples();
            if (now == waiting)
                break;
            waiting = now;
        }
        std::fill(scratch_.begin(), scratch_.begin() + count, 0.0f);
        const int64_t sync = stream->audio_sync_frame();
        // Where the waiting audio ends and so where it starts, in output frames.
        int64_t end = sync + waiting;
        if (stream->audioEndSample() != AV_NOPTS_VALUE)
            end = av_rescale_q(stream->audioEndSample(), stream->framebase(), stream->audioOutputTimebase());
        const int64_t lead = (end - waiting) - sync;
        if (lead < frames) {
            // Audio that begins inside this block is placed at its own time, after silence.
            const int offset = int(std::max<int64_t>(0, lead));
            const int wanted = frames - offset;
            if (waiting >= wanted)
                stream->readSample(scratch_.data() + size_t(offset) * 2, wanted);
            else if (eof_ && waiting > 0)
                stream->readSample(scratch_.data() + size_t(offset) * 2, int(waiting)); // the last frames
        }
        stream->setAudio_sync_frame(sync + frames);
        for (size_t i = 0; i < count; ++i)
            buffer[i] += scratch_[i];
    }
    return true;
}

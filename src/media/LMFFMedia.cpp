#include "media/LMFFMedia.h"

#include "media/LMFFMediaStream.h"
#include "media/LMFFMovieLink.h"
#include "media/LMMediaSource.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr int64_t kReadAhead = 2000000;   // at most two seconds of read-ahead for one stream
constexpr int kMaxSeekPackets = 1001;     // packets read forward after a seek
constexpr int kMaxFrameReads = 10;        // frame reads when looking for a picture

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
    const AVFormatContext *context = formatContext();
    if (!context || context->duration == AV_NOPTS_VALUE || context->duration < 0)
        return 0;
    return context->duration;
}

QString LMFFMedia::formatName() const
{
    const AVFormatContext *context = formatContext();
    return context && context->iformat && context->iformat->name ? QString::fromUtf8(context->iformat->name) : QString();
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
    const int64_t demuxTarget = std::max<int64_t>(0, format == QLatin1String("rm") ? target - 100000 : target);

    for (const auto &stream : _streams) {
        if (stream->isOpen())
            stream->seek(av_rescale_q(target, AV_TIME_BASE_Q, stream->timebase()));
    }
    if (av_seek_frame(context, -1, demuxTarget, AVSEEK_FLAG_BACKWARD) < 0) {
        if (_streams.size() == 1 && _streams[0]->isSubtitle() && target == 0)
            av_seek_frame(context, 0, 0, AVSEEK_FLAG_FRAME);
        else
            av_seek_frame(context, -1, std::max<int64_t>(0, target), AVSEEK_FLAG_BACKWARD);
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
    }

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

AVFrame *LMFFMedia::videoFrameAtTime(int64_t time)
{
    const auto stream = videoStream();
    if (!stream)
        return nullptr;
    const int64_t target = av_rescale_q(start_time() + time, AV_TIME_BASE_Q, stream->timebase());
    AVFrame *frame = stream->frame();
    // Frame-threaded decoders hold back one frame per thread; let the search look past them.
    int maxReads = kMaxFrameReads;
    if (const AVCodecContext *codec = stream->codecContext()) {
        if (codec->active_thread_type & FF_THREAD_FRAME)
            maxReads += std::max(0, codec->thread_count);
    }
    for (int reads = 0; reads < maxReads; ++reads) {
        if (frame->data[0]) {
            if (frame->pts == AV_NOPTS_VALUE)
                break;
            const int64_t end = frame->pts + frame->pkt_duration;
            if (frame->pkt_duration > 0 ? end > target : frame->pts >= target)
                break;
        }
        if (!forwardStream(stream.get()))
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
    if (fedByVideo && _movie && !_movie->exportMovie())
        videoFrameAtTime(_movie->currentTime() - movie_position());
    stream->setHasFrame(false);
    if (stream->takePendingFrame())
        return true;
    while (!stream->hasFrame()) {
        if (fedByVideo)
            return true;
        if (_last_pts != AV_NOPTS_VALUE && limit != AV_NOPTS_VALUE && _last_pts >= limit + kReadAhead)
            return true;
        if (!forwardNextPacket())
            return false;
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

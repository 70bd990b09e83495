/*
 * Encodes sound and pictures with libavcodec and muxes them into one file with libavformat.
 * openAudio and openVideo create the container on demand and add streams, startOutput writes the
 * header, the write methods feed data, and stopOutput drains the encoders and finishes the file;
 * the order matters, as streams are refused after the header and data before it. Sound passes
 * through the resampler and is cut into encoder-sized frames, pictures pass through the colour
 * converter, and both meet in writeFrame. The first error is kept and blocks further encoding.
 * Once closed, an object cannot be started again.
 */
#include "media/LMFFMovieFileOutput.h"

#include "media/LMCodecLock.h"
#include "media/LMFFAudioResample.h"
#include "media/LMFFImageColorspaceConverter.h"
#include "platform/foundation/FileOps.h"
#include "platform/picture/BitmapContext.h"
#include "platform/picture/Picture.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Gives a zeroed layout when the mask is not usable, such as 0, so the encoder is handed an empty
// layout and not a half-filled one.
AVChannelLayout layoutFromMask(uint64_t mask)
{
    AVChannelLayout layout{};
    if (av_channel_layout_from_mask(&layout, mask) != 0)
        layout = AVChannelLayout{};
    return layout;
}

} // namespace

LMFFMovieFileOutput::LMFFMovieFileOutput()
    : _resample(std::make_unique<LMFFAudioResample>()),
      _videoConverter(std::make_unique<LMFFImageColorspaceConverter>()),
      _audioInputFormat(lm_get_default_audio_format()),
      _movieFormat(lm_get_default_movie_file_ouput_format())
{
}

// Closing here writes no trailer and removes no file; that is the work of stopOutput. Destroying a
// started output without stopping it leaves an unfinished file behind.
LMFFMovieFileOutput::~LMFFMovieFileOutput()
{
    closeEverything();
    av_frame_free(&audioFrame_);
    av_frame_free(&videoFrame_);
}

// Keeps only the first error, since later ones usually follow from it. error_ is filled before
// failed_ is set, so a thread that sees hasFailed() return true finds the text ready in
// errorString().
void LMFFMovieFileOutput::recordError(const char *what, int code)
{
    std::lock_guard<std::mutex> lock(errorLock_);
    if (failed_.load())
        return;
    error_ = QStringLiteral("%1 (while %2)").arg(lm_ff_error_text(code), QLatin1String(what));
    failed_.store(true);
    qWarning().noquote() << "LMFFMovieFileOutput:" << _path << error_;
}

bool LMFFMovieFileOutput::hasFailed() const
{
    return failed_.load();
}

QString LMFFMovieFileOutput::errorString() const
{
    std::lock_guard<std::mutex> lock(errorLock_);
    return error_;
}

// Safe to call repeatedly: openAudio and openVideo both begin with it and share the one container.
// After a close, stopped_ makes it do nothing. If no muxer fits, formatContext_ stays null and the
// open methods return without a stream.
void LMFFMovieFileOutput::createMovieOutput()
{
    if (formatContext_ || stopped_ || _path.isEmpty())
        return;
    const QByteArray path = _path.toUtf8();
    const QString extension = QFileInfo(_path).suffix().toLower();
    AVFormatContext *context = nullptr;
    // An explicit container name wins over the file extension, so the path may carry any suffix.
    if (!_containerName.isEmpty()) {
        avformat_alloc_output_context2(&context, nullptr, _containerName.toUtf8().constData(), path.constData());
    } else if (extension == QLatin1String("m4r")) {
        // Ring tones are MPEG-4 audio files under another name: use the ".m4a" muxer.
        const AVOutputFormat *format = av_guess_format(nullptr, ".m4a", nullptr);
        if (format)
            avformat_alloc_output_context2(&context, nullptr, format->name, path.constData());
    } else {
        const AVOutputFormat *format = av_guess_format(nullptr, path.constData(), nullptr);
        if (format)
            avformat_alloc_output_context2(&context, format, nullptr, path.constData());
    }
    if (!context) {
        qWarning("LMFFMovieFileOutput: no container writes \"%s\"", path.constData());
        return;
    }
    context->max_delay = 700000;
    formatContext_ = context;
}

// A null stream is answered before the comparisons, because an unopened audioStream or videoStream
// is null too and would match it. stopOutput relies on this when it drains a stream that was never
// opened.
AVCodecContext *LMFFMovieFileOutput::codecFor(const AVStream *stream) const
{
    if (!stream)
        return nullptr;
    if (stream == audioStream)
        return audioCodec_;
    if (stream == videoStream)
        return videoCodec_;
    return nullptr;
}

// Creates a stream together with its encoder context. On success the context is stored in
// audioCodec_ or videoCodec_, which own it until closeEverything; on failure after allocation it
// is freed here and null is returned. The block fills in the settings.
AVStream *LMFFMovieFileOutput::openOutputStream(int codecId, const StreamBlock &block)
{
    if (!formatContext_)
        return nullptr;
    const AVCodec *encoder = avcodec_find_encoder(AVCodecID(codecId));
    if (!encoder) {
        qWarning("LMFFMovieFileOutput: no encoder for codec %d", codecId);
        return nullptr;
    }
    AVStream *stream = avformat_new_stream(formatContext_, nullptr);
    if (!stream)
        return nullptr;
    // Stream ids start at 1, while the index starts at 0.
    stream->id = stream->index + 1;
    AVCodecContext *codec = avcodec_alloc_context3(encoder);
    if (!codec)
        return nullptr;
    // Containers with this flag keep codec headers once in the file header instead of in the
    // packets. The encoder must know before it is opened, or the muxer would lack the data it
    // needs.
    if (formatContext_->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // libavcodec refuses to open an encoder marked experimental unless this compliance level is
    // set.
    if (encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL)
        codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Runs before avcodec_open2, which reads size, rate, format and time base; changes made after
    // opening would come too late. It is called synchronously, so the callers' lambdas may capture
    // locals by reference.
    if (block)
        block(stream, codec, encoder);
    int result = 0;
    {
        LMCodecLockGuard guard(lm_avcodec_lock());
        result = avcodec_open2(codec, encoder, nullptr);
    }
    // The muxer sees only codecpar, so the parameters are copied after opening, when the encoder
    // has settled its final values and extra data.
    if (result < 0 || avcodec_parameters_from_context(stream->codecpar, codec) < 0) {
        qWarning("LMFFMovieFileOutput: cannot open encoder %s: %s", encoder->name, qPrintable(lm_ff_error_text(result)));
        LMCodecLockGuard guard(lm_avcodec_lock());
        avcodec_free_context(&codec);
        return nullptr;
    }
    // Only a hint: the muxer may choose another time base while writing the header. That is why
    // writeFrame rescales each packet from the codec's time base to the stream's.
    stream->time_base = codec->time_base;
    // Encoder properties the muxer reads from the stream (the DVD muxer's VBV buffer size).
    for (int i = 0; i < codec->nb_coded_side_data; ++i) {
        const AVPacketSideData &data = codec->coded_side_data[i];
        if (uint8_t *copy = av_stream_new_side_data(stream, data.type, data.size))
            std::memcpy(copy, data.data, data.size);
    }
    if (codec->codec_type == AVMEDIA_TYPE_AUDIO)
        audioCodec_ = codec;
    else if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
        videoCodec_ = codec;
    else {
        LMCodecLockGuard guard(lm_avcodec_lock());
        avcodec_free_context(&codec);
        return nullptr;
    }
    return stream;
}

// Does nothing if audio is already open or the header is written, as the header fixes the set of
// streams. A failed open leaves audioStream null, and the file can still be made with pictures
// alone.
void LMFFMovieFileOutput::openAudio()
{
    createMovieOutput();
    if (!formatContext_ || audioStream || headerWritten_)
        return;
    // Codec 0 in the movie format means the container's default audio codec. A container without
    // one reports AV_CODEC_ID_NONE, and the file then gets no sound.
    int codecId = _movieFormat.audio_codec;
    if (codecId == 0)
        codecId = formatContext_->oformat->audio_codec;
    if (codecId == AV_CODEC_ID_NONE)
        return;
    const LMFFMovieFileOutputFormat format = _movieFormat;
    audioStream = openOutputStream(codecId, [&format](AVStream *, AVCodecContext *codec, const AVCodec *encoder) {
        // An encoder that lists no sample format takes the engine's own (float).
        codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLT;
        codec->bit_rate = format.audio_bitrate;
        codec->sample_rate = format.sample_rate;
        // Releases whatever the layout may own before it is overwritten by plain assignment.
        av_channel_layout_uninit(&codec->ch_layout);
        codec->ch_layout = layoutFromMask(format.channel_layout);
        // audio_pts counts sample frames.
        if (format.sample_rate > 0)
            codec->time_base = AVRational{1, format.sample_rate};
    });
}

// Describes what the opened encoder expects, which becomes the resampler's target in startOutput.
// Without an encoder it returns a default-constructed format.
LMFFAudioFormat LMFFMovieFileOutput::outputAudioFormat() const
{
    LMFFAudioFormat format;
    if (!audioCodec_)
        return format;
    format.sample_fmt = audioCodec_->sample_fmt;
    // The mask is meaningful only for natively ordered layouts. For any other order the union
    // holds something else, so a default layout with the same channel count is used.
    format.channel_layout = audioCodec_->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
        ? audioCodec_->ch_layout.u.mask
        : lm_get_default_channel_layout(audioCodec_->ch_layout.nb_channels);
    format.sample_rate = audioCodec_->sample_rate;
    return format;
}

// Length of one picture in seconds as a fraction: a frameTime of 1001 with a framerate of 30000
// gives 1001/30000, about 33.37 ms.
AVRational LMFFMovieFileOutput::movieFrameDuration() const
{
    return AVRational{_movieFormat.frameTime, _movieFormat.framerate};
}

void LMFFMovieFileOutput::openVideo()
{
    createMovieOutput();
    if (!formatContext_ || videoStream || headerWritten_)
        return;
    // These values end up as denominators and picture dimensions below, so a zero or negative one
    // means no video stream at all.
    if (_movieFormat.framerate < 1 || _movieFormat.frameTime < 1 || _movieFormat.width < 1 || _movieFormat.height < 1)
        return;
    int codecId = _movieFormat.video_codec;
    if (codecId == 0)
        codecId = formatContext_->oformat->video_codec;
    if (codecId == AV_CODEC_ID_NONE)
        return;
    const LMFFMovieFileOutputFormat format = _movieFormat;
    AVFormatContext *container = formatContext_;
    videoStream = openOutputStream(codecId, [&format, container, codecId](AVStream *stream, AVCodecContext *codec,
                                                                          const AVCodec *encoder) {
        codec->codec_id = AVCodecID(codecId);
        codec->bit_rate = format.video_bitrate;
        codec->width = format.width;
        codec->height = format.height;
        // An encoder that lists no pixel format takes planar YUV 4:2:0.
        codec->pix_fmt = encoder->pix_fmts ? encoder->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        // One tick is one picture, so regular pictures get the timestamps 0, 1, 2 and so on. The
        // frame rate is the inverse: 1001/30000 s per tick goes with 30000/1001 pictures per
        // second.
        codec->time_base = AVRational{format.frameTime, format.framerate};
        codec->framerate = AVRational{format.framerate, format.frameTime};
        if (format.aspect != 0.0f) {
            // aspect is the shape of the whole picture, while encoders want the shape of one
            // pixel. For 16:9 at 720x576, 1.7778 * 576 / 720 = 1.4222, which av_d2q turns into
            // 64/45 with both terms kept within 255. Codec and stream get the same value so that
            // they cannot disagree.
            const float ratio = format.aspect * float(format.height) / float(format.width);
            const AVRational sar = av_d2q(double(ratio), 255);
            codec->sample_aspect_ratio = sar;
            stream->sample_aspect_ratio = sar;
        }
        codec->gop_size = 12;
        // As many encoding threads as the encoder finds useful (libavcodec's default is one).
        codec->thread_count = 0;
        if (codecId == AV_CODEC_ID_MPEG1VIDEO || codecId == AV_CODEC_ID_MPEG2VIDEO || codecId == AV_CODEC_ID_MSMPEG4V3)
            codec->mb_decision = FF_MB_DECISION_RD;
        if (codecId == AV_CODEC_ID_H264 && codec->priv_data) {
            av_opt_set(codec->priv_data, "preset", "fast", 0);
            av_opt_set(codec->priv_data, "profile", "main", 0);
        }
        // The container is asked for its actual name, so this applies however it was chosen. These
        // lines come last because they override the pixel format and picture group length set
        // above.
        if (qstrcmp(container->oformat->name, "dvd") == 0) {
            codec->pix_fmt = AV_PIX_FMT_YUV420P;
            codec->gop_size = format.framerate == 25 ? 15 : 18;
            // Maximum and minimum equal to the bit rate set earlier ask for a constant rate.
            codec->rc_max_rate = format.video_bitrate;
            codec->rc_min_rate = format.video_bitrate;
            codec->rc_buffer_size = 1835008;
            container->packet_size = 2048;
            // The program-stream muxer keeps "muxrate" among its private options.
            if (container->priv_data)
                av_opt_set(container->priv_data, "muxrate", "10080000", 0);
        }
    });
}

// The converter's target, taken from the opened encoder and not from _movieFormat, because the
// encoder decides the pixel format. Without an encoder it returns a default-constructed format.
LMFFVideoFormat LMFFMovieFileOutput::outputVideoFormat() const
{
    LMFFVideoFormat format;
    if (!videoCodec_)
        return format;
    format.pix_fmt = videoCodec_->pix_fmt;
    format.width = videoCodec_->width;
    format.height = videoCodec_->height;
    return format;
}

// Has to come after the open methods and before any write. A failure closes everything and sets
// stopped_, so there is no second attempt with the same object.
bool LMFFMovieFileOutput::startOutput()
{
    if (!formatContext_ || headerWritten_ || stopped_)
        return false;
    // Both converters are aimed at the opened encoders before any data can arrive, since the write
    // methods drop data until headerWritten_ is set.
    if (audioStream)
        _resample->convertFormat(_audioInputFormat, outputAudioFormat());
    if (videoStream)
        _videoConverter->setOutputFormat(outputVideoFormat());
    bool ok = false;
    int result = 0;
    if (formatContext_->oformat->flags & AVFMT_NOFILE) {
        qWarning("LMFFMovieFileOutput: the container %s writes no file", formatContext_->oformat->name);
        recordError("opening the file", AVERROR(EINVAL));
    } else if ((result = avio_open(&formatContext_->pb, _path.toUtf8().constData(), AVIO_FLAG_WRITE)) < 0) {
        recordError("opening the file for writing", result);
    } else {
        // Set as soon as the file is open, before the header is tried, so that a failing header
        // still gets the file closed and removed.
        fileOpen_ = true;
        writeBehind_ = std::make_unique<kv::WriteBehind>(_path);
        result = avformat_write_header(formatContext_, nullptr);
        if (result < 0)
            recordError("writing the header", result);
        else
            ok = true;
    }
    // fileOpen_ is copied first because closeEverything clears it. The file is closed before it is
    // removed, and a file that could not be opened for writing is left alone.
    if (!ok) {
        // Encoders and the container are freed at once; the half-made file is ours to remove.
        const bool removeFile = fileOpen_;
        closeEverything();
        if (removeFile)
            QFile::remove(_path);
        return false;
    }
    headerWritten_ = true;
    return true;
}

// Takes samples only when a whole frame is waiting, so a shortfall leaves them in the resampler
// for the next call. True means that the frame came back completely filled.
bool LMFFMovieFileOutput::readAudioFrameFromBuffer(AVFrame *frame)
{
    if (!frame || frame->nb_samples < 1)
        return false;
    const int wanted = frame->nb_samples;
    if (_resample->outputSamples() < wanted)
        return false;
    _resample->convertFrame(nullptr, frame);
    return frame->nb_samples == wanted;
}

// Turns a byte count into sample frames: stereo float has 2 * 4 = 8 bytes per frame, so 4096 bytes
// are 512 frames. Bytes that do not make up a whole frame at the end are ignored.
void LMFFMovieFileOutput::writeAudioData(const QByteArray &data)
{
    const int channels = lm_get_channel_layout_nb_channels(_audioInputFormat.channel_layout);
    const int bytes = av_get_bytes_per_sample(AVSampleFormat(_audioInputFormat.sample_fmt));
    if (channels < 1 || bytes < 1)
        return;
    writeSample(data.constData(), int(data.size() / (qsizetype(channels) * bytes)));
}

// Accepts any number of frames, however they relate to the encoder's frame size. What does not
// fill an encoder frame stays in the resampler until more arrives or stopOutput flushes it.
void LMFFMovieFileOutput::writeSample(const void *samples, int frames)
{
    if (!audioStream || !headerWritten_ || !samples || frames < 1)
        return;
    _resample->writeSample(samples, frames);
    encodeAudioFrames(false);
}

// Encodes every whole frame waiting in the resampler; with flushPartial also the remainder,
// which the encoder pads to its frame size.
bool LMFFMovieFileOutput::encodeAudioFrames(bool flushPartial)
{
    AVCodecContext *codec = audioCodec_;
    if (!codec)
        return false;
    // Encoders that take frames of any length, such as PCM, report a frame size of 0; they get
    // 1024 samples at a time.
    const int frameSize = codec->frame_size >= 1 ? codec->frame_size : 1024;
    // One frame is allocated on first use and reused. Format, rate, layout and sample count must
    // be set before av_frame_get_buffer, which sizes the buffer from them.
    if (!audioFrame_) {
        audioFrame_ = av_frame_alloc();
        if (!audioFrame_)
            return false;
        audioFrame_->format = codec->sample_fmt;
        audioFrame_->sample_rate = codec->sample_rate;
        audioFrame_->nb_samples = frameSize;
        if (av_channel_layout_copy(&audioFrame_->ch_layout, &codec->ch_layout) < 0
            || av_frame_get_buffer(audioFrame_, 0) < 0) {
            av_frame_free(&audioFrame_);
            return false;
        }
    }
    for (;;) {
        if (failed_.load())
            return false;
        // The encoder may still hold a reference to the buffer of the previous round. This gives
        // the frame its own buffer in that case, so that new samples do not overwrite sound not
        // yet encoded.
        if (const int result = av_frame_make_writable(audioFrame_); result < 0) {
            recordError("preparing sound", result);
            return false;
        }
        // Restored in each round because convertFrame may have left a smaller count, and
        // readAudioFrameFromBuffer takes this field as the amount wanted.
        audioFrame_->nb_samples = frameSize;
        if (!readAudioFrameFromBuffer(audioFrame_))
            break;
        // The timestamp is the number of samples sent so far. With a frame size of 1024 and 2500
        // samples waiting, two frames leave with 0 and 1024, and 452 samples remain.
        audioFrame_->pts = audio_pts_;
        audio_pts_ += frameSize;
        writeFrame(audioFrame_, audioStream);
    }
    if (flushPartial && _resample->outputSamples() > 0) {
        if (av_frame_make_writable(audioFrame_) < 0)
            return false;
        audioFrame_->nb_samples = frameSize;
        // Overwrites the samples of the previous frame, so that nothing old can sound after the
        // short remainder.
        av_samples_set_silence(audioFrame_->extended_data, 0, frameSize, audioFrame_->ch_layout.nb_channels,
                               AVSampleFormat(audioFrame_->format));
        _resample->convertFrame(nullptr, audioFrame_);
        // The clock advances by what was really delivered: in the example above the last frame
        // starts at 2048 and ends at 2500, not at 3072.
        const int delivered = audioFrame_->nb_samples;
        if (delivered > 0) {
            audioFrame_->pts = audio_pts_;
            audio_pts_ += delivered;
            writeFrame(audioFrame_, audioStream);
        }
        audioFrame_->nb_samples = frameSize;
    }
    return true;
}

// Before the first conversion the converter holds no picture: start from black so that a
// picture is never sent empty (an empty frame would end the encoder).
bool LMFFMovieFileOutput::ensureVideoPicture()
{
    if (!_videoConverter->isOutputEmpty())
        return true;
    // Goes through the same conversion as real pictures, so the black one has the encoder's format
    // and size.
    const std::shared_ptr<kv::BitmapContext> black = _videoConverter->createCGContext();
    if (black)
        _videoConverter->convertContext(black.get());
    return !_videoConverter->isOutputEmpty();
}

// Sends the converter's current picture once more or for the first time, lasting the given number
// of seconds. Because the picture stays in the converter, calling this again repeats it.
void LMFFMovieFileOutput::writeVideoFrameDuration(AVRational duration)
{
    if (!videoStream || !videoCodec_ || !headerWritten_ || duration.den == 0)
        return;
    // Converts the duration to encoder ticks, rounded to the nearest: 3003/30000 s at 1001/30000 s
    // per tick gives 3.
    const int64_t ticks = av_rescale_q(1, duration, videoCodec_->time_base);
    if (!ensureVideoPicture()) {
        // Time moves on even without a picture, so the pictures that follow keep their place
        // relative to the sound.
        video_pts_ += ticks;
        return;
    }
    const AVFrame *picture = _videoConverter->outputFrame();
    if (!videoFrame_) {
        videoFrame_ = av_frame_alloc();
        if (!videoFrame_)
            return;
    }
    // A description of the converter's picture: the encoder copies the pixels it keeps.
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        videoFrame_->data[i] = picture->data[i];
        videoFrame_->linesize[i] = picture->linesize[i];
    }
    // The frame holds no buffer references, only pointers into the converter's picture, so freeing
    // it later releases none of the pixels.
    videoFrame_->extended_data = videoFrame_->data;
    videoFrame_->format = picture->format;
    videoFrame_->width = picture->width;
    videoFrame_->height = picture->height;
    encodePicture(videoFrame_, ticks);
}

// Common end of the converted and the ready-made picture paths. It assigns the timestamp and moves
// the video clock, so callers must not set pts themselves.
void LMFFMovieFileOutput::encodePicture(AVFrame *picture, int64_t ticks)
{
    picture->pts = video_pts_;
    // FFmpeg 5.1 frames carry no duration: remember it for the packet, so that the last
    // picture of the file lasts as long as it was asked to.
    pendingDurations_[video_pts_] = ticks;
    video_pts_ += ticks;
    writeFrame(picture, videoStream);
    ++videoFramesWritten_;
}

// Null until a video encoder is open. A frame from here that has been filled can go to
// writeConvertedFrame, which skips the converter's own picture.
AVFrame *LMFFMovieFileOutput::createConvertibleFrame() const
{
    return videoCodec_ ? _videoConverter->createConvertibleFrame() : nullptr;
}

void LMFFMovieFileOutput::writeConvertedFrame(AVFrame *frame)
{
    writeConvertedFrame(frame, _movieFormat.frameTime);
}

// For pictures already in the encoder's format, so they bypass the converter. The frame must own a
// buffer and match the converter's output format and size exactly; anything else is dropped. The
// duration counts units of 1/framerate seconds.
void LMFFMovieFileOutput::writeConvertedFrame(AVFrame *frame, int32_t duration)
{
    if (!videoStream || !videoCodec_ || !headerWritten_ || !frame || !frame->buf[0])
        return;
    const LMFFVideoFormat format = _videoConverter->outputFormat();
    if (frame->format != format.pix_fmt || frame->width != format.width || frame->height != format.height)
        return;
    encodePicture(frame, av_rescale_q(1, AVRational{duration, _movieFormat.framerate}, videoCodec_->time_base));
}

// A null frame repeats the last picture, or black if there was none, for one more picture
// duration.
void LMFFMovieFileOutput::writeVideoFrame(const AVFrame *frame)
{
    if (!videoStream)
        return;
    if (frame)
        _videoConverter->convertFrame(frame);
    writeVideoFrameDuration(movieFrameDuration());
}

void LMFFMovieFileOutput::writeImage(const kv::Picture &image)
{
    if (!videoStream)
        return;
    _videoConverter->convertImage(image);
    writeVideoFrameDuration(movieFrameDuration());
}

void LMFFMovieFileOutput::writeCGContext(const kv::BitmapContext *context)
{
    if (!videoStream)
        return;
    if (context)
        _videoConverter->convertContext(context);
    writeVideoFrameDuration(movieFrameDuration());
}

// The duration is in units of 1/framerate seconds: with a framerate of 30000 and a frameTime of
// 1001, 2002 shows the picture for two regular pictures.
void LMFFMovieFileOutput::writeCGContext(const kv::BitmapContext *context, int32_t duration)
{
    if (!videoStream)
        return;
    if (context)
        _videoConverter->convertContext(context);
    writeVideoFrameDuration(AVRational{duration, _movieFormat.framerate});
}

std::shared_ptr<kv::BitmapContext> LMFFMovieFileOutput::createCGContext()
{
    return _videoConverter->createCGContext();
}

void LMFFMovieFileOutput::drawImage(const kv::Picture &image, kv::BitmapContext *context)
{
    if (context)
        LMFFImageColorspaceConverter::drawImage(image, *context);
}

// Sends one frame to the encoder and muxes the packets that are ready. A null or empty frame
// switches the stream to draining. The result says whether a packet was written, not whether the
// frame was accepted: an encoder may buffer several frames first, so false is normal early on.
bool LMFFMovieFileOutput::writeFrame(AVFrame *frame, AVStream *stream)
{
    AVCodecContext *codec = codecFor(stream);
    if (!codec || !formatContext_ || failed_.load())
        return false;
    if (codec->codec_type != AVMEDIA_TYPE_AUDIO && codec->codec_type != AVMEDIA_TYPE_VIDEO)
        return false;
    // Each stream drains on its own, so ending the sound does not stop pictures from being
    // encoded.
    bool &draining = stream == audioStream ? audioDraining_ : videoDraining_;
    const bool hasData = frame && frame->data[0];
    if (hasData) {
        if (draining)
            return false;
        if (const int result = avcodec_send_frame(codec, frame); result < 0 && result != AVERROR(EAGAIN)) {
            recordError("encoding", result);
            return false;
        }
    } else if (!draining) {
        // The end of the input is signalled once; after it packets are only received.
        avcodec_send_frame(codec, nullptr);
        draining = true;
    }
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return false;
    bool wrote = false;
    int received = 0;
    while ((received = avcodec_receive_packet(codec, packet)) == 0) {
        packet->stream_index = stream->index;
        if (stream == videoStream && packet->pts != AV_NOPTS_VALUE) {
            // Encoders may deliver pictures out of order, so the duration is looked up by
            // timestamp. It must happen before the rescaling below, while pts is still in the
            // encoder's ticks, the key used by encodePicture.
            const auto found = pendingDurations_.find(packet->pts);
            if (found != pendingDurations_.end()) {
                if (packet->duration <= 0)
                    packet->duration = found->second;
                pendingDurations_.erase(found);
            }
        }
        // From encoder to stream ticks, duration included: pts 3 at 1/25 s becomes 1536 when the
        // muxer chose 1/12800.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        int result = 0;
        {
            // Both streams share one muxer and one file position, so only one packet at a time may
            // enter it. Encoding itself stays outside this lock.
            std::lock_guard<std::mutex> lock(muxLock_);
            result = av_interleaved_write_frame(formatContext_, packet);
            if (result >= 0 && writeBehind_)
                writeBehind_->written(formatContext_->pb->pos); // what left the muxer's buffer
        }
        av_packet_unref(packet);
        if (result < 0) {
            recordError("writing the file", result);
            wrote = false;
            break;
        }
        wrote = true;
        // stopOutput calls again as long as it gets true, so the end of the stream shows up as a
        // call that writes nothing.
        if (!hasData)
            break; // draining gives one packet per call
    }
    // EAGAIN means that the encoder wants more input and EOF that it is fully drained; both are
    // normal ends of the loop.
    if (received < 0 && received != AVERROR(EAGAIN) && received != AVERROR_EOF)
        recordError("encoding", received);
    av_packet_free(&packet);
    return wrote;
}

// Finishes the file and releases everything. True means that the header had been written and
// nothing failed; stopping an output that was never started, or stopping twice, gives false.
bool LMFFMovieFileOutput::stopOutput()
{
    if (!formatContext_ || stopped_)
        return false;
    // Copied now because the closing steps below reset both fields before they are needed.
    const bool fileOpen = fileOpen_;
    const bool started = headerWritten_;
    if (started && !failed_.load()) {
        if (audioStream) {
            // Sound passes through two buffers, so the order counts: the resampler gives up its
            // tail, the remainder is encoded, and only then may the encoder be drained, since it
            // accepts no data afterwards.
            _resample->flush();
            encodeAudioFrames(true);
        }
        while (writeFrame(nullptr, audioStream)) {
        }
        while (writeFrame(nullptr, videoStream)) {
        }
        if (!failed_.load()) {
            int result = 0;
            {
                std::lock_guard<std::mutex> lock(muxLock_);
                // A null packet empties the queue in which the muxer orders packets of both
                // streams. It has to be empty before the trailer ends the file.
                result = av_interleaved_write_frame(formatContext_, nullptr);
                if (result >= 0)
                    result = av_write_trailer(formatContext_);
            }
            if (result < 0)
                recordError("writing the end of the file", result);
        }
    }
    if (fileOpen_ && formatContext_->pb && !(formatContext_->oformat->flags & AVFMT_NOFILE)) {
        // Buffered bytes reach the file here: their failure is the file's too.
        avio_flush(formatContext_->pb);
        // Write errors can stay unnoticed until the buffer is emptied, for instance on a full
        // disk. They are recorded before closing, because avio_closep also clears the pointer that
        // holds them.
        if (formatContext_->pb->error < 0)
            recordError("writing the file", formatContext_->pb->error);
        const int closed = avio_closep(&formatContext_->pb);
        if (closed < 0)
            recordError("closing the file", closed);
        fileOpen_ = false;
    }
    closeEverything();
    // A failed output leaves no partial file. The removal comes after closeEverything, when the
    // file is no longer held open here.
    if (failed_.load()) {
        if (fileOpen)
            QFile::remove(_path);
        return false;
    }
    return started;
}

// Releases encoders, file and container, and may run more than once, because each pointer is null
// after its first release. It serves the destructor, a failed start and a normal stop alike.
void LMFFMovieFileOutput::closeEverything()
{
    {
        LMCodecLockGuard guard(lm_avcodec_lock());
        avcodec_free_context(&audioCodec_);
        avcodec_free_context(&videoCodec_);
    }
    if (formatContext_) {
        // avformat_free_context does not close the file, so this has to come first, while pb can
        // still be reached.
        if (fileOpen_ && !(formatContext_->oformat->flags & AVFMT_NOFILE))
            avio_closep(&formatContext_->pb);
        writeBehind_.reset();
        avformat_free_context(formatContext_);
        formatContext_ = nullptr;
    }
    // The streams belonged to the container and are gone with it; clearing the pointers makes
    // later write calls return early.
    audioStream = nullptr;
    videoStream = nullptr;
    fileOpen_ = false;
    headerWritten_ = false;
    stopped_ = true;
}

/*
 * Turns the packets of one container stream into pictures, sound or subtitles. Packets enter
 * through decodePacket and drain. Pictures queue in pending_ until showFrameAt or takePendingFrame
 * moves them into currentFrame, while sound goes through acceptAudioFrame into the resampler, and
 * subtitles become text or an image. The stream must be set before open, and a seek must reset the
 * decoder, the queue and the audio clock together, because currentFrame->pts then holds the target
 * that early sound is measured against. Once drained, the decoder takes no more packets until a
 * seek or a reopen.
 */
#include "media/LMFFMediaStream.h"

#include "media/LMCodecLock.h"
#include "media/LMFFAudioResample.h"
#include "media/LMFFMedia.h"
#include "media/LibMedia.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
}

namespace {

// Shared by all stream objects and read once per open, so a change leaves decoders that are
// already running as they are.
std::atomic<int> g_videoThreads{0};

// Decoded pictures larger than this are refused by the decoder (a crafted header cannot make
// it allocate gigabytes).
constexpr int64_t kMaxPixels = int64_t(8192) * 8192;
// Bitmap subtitles larger than this in either direction are ignored.
constexpr int kMaxSubtitleSide = 4096;
// Frames a decoder may hand out at once (draining) that wait for their turn.
constexpr size_t kMaxPending = 64;

// Gives one mask form for layouts however the decoder describes them. A layout in native order
// carries its own mask; another order, such as two channels with no stated positions, gets the
// default mask for its channel count.
uint64_t layoutMaskOf(const AVChannelLayout &layout)
{
    if (layout.order == AV_CHANNEL_ORDER_NATIVE && layout.nb_channels > 0)
        return layout.u.mask;
    return lm_get_default_channel_layout(layout.nb_channels);
}

// Prefers the time FFmpeg works out from both pts and dts, which covers frames whose own pts is
// missing. The result can still be AV_NOPTS_VALUE, so callers must allow for that.
int64_t bestTime(const AVFrame *frame)
{
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

} // namespace

// These three buffers last as long as the object and survive close and open; what changes is their
// contents.
LMFFMediaStream::LMFFMediaStream()
    : currentFrame(av_frame_alloc()), scratch_(av_frame_alloc()), packetCopy_(av_packet_alloc())
{
}

LMFFMediaStream::~LMFFMediaStream()
{
    close();
    av_frame_free(&currentFrame);
    av_frame_free(&scratch_);
    av_packet_free(&packetCopy_);
}

// A negative count becomes 0, which leaves the number to FFmpeg.
void LMFFMediaStream::setVideoDecoderThreads(int threads) { g_videoThreads = std::max(0, threads); }

int LMFFMediaStream::videoDecoderThreads() { return g_videoThreads; }

void LMFFMediaStream::setStream(AVStream *stream) { _stream = stream; }

// Drops the decoder and what was decoded ahead, but keeps _stream, currentFrame and paletteText_,
// so open can follow directly. It may be called repeatedly, or on a stream that was never opened.
void LMFFMediaStream::close()
{
    _resample.reset();
    _subtitle = {};
    _subtitleString.clear();
    // The loop variable is a copy of the pointer, so pending_ still holds freed addresses until
    // the clear below. Nothing may read the queue in between.
    for (AVFrame *frame : pending_)
        av_frame_free(&frame);
    pending_.clear();
    drained_ = false;
    if (codecContext_) {
        // Freeing and opening codec contexts happen under the same lock, shared beyond this
        // object; decoding itself does not take it.
        LMCodecLockGuard guard(lm_avcodec_lock());
        avcodec_free_context(&codecContext_);
    }
}

// Leaves the stream either fully open or with codecContext_ null, so isOpen is the way to learn
// the outcome. Calling it on an open stream does nothing.
void LMFFMediaStream::open()
{
    if (isOpen() || !_stream || !_stream->codecpar)
        return;
    const AVCodecParameters *par = _stream->codecpar;
    // A cover picture stored as a stream never takes part, whatever other flags it carries.
    if (_stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return;
    // close drops the resampler, so an audio stream gets a new one here unless one was set
    // beforehand.
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && !_resample)
        _resample = std::make_shared<LMFFAudioResample>();
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        qInfo("No decoder for stream %d (%s)", _stream->index, avcodec_get_name(par->codec_id));
        return;
    }
    LMCodecLockGuard guard(lm_avcodec_lock());
    // Reached when a context exists but is not open; it is released before its pointer is
    // overwritten.
    if (codecContext_)
        avcodec_free_context(&codecContext_);
    codecContext_ = avcodec_alloc_context3(codec);
    if (!codecContext_)
        return;
    if (avcodec_parameters_to_context(codecContext_, par) < 0) {
        avcodec_free_context(&codecContext_);
        return;
    }
    // Decoders need the unit of packet times to adjust them, and subtitle decoding uses it to
    // convert the packet's pts to microseconds, which applySubtitle converts back.
    codecContext_->pkt_timebase = _stream->time_base;
    codecContext_->max_pixels = kMaxPixels;
    // Sound and subtitles decode on a single thread; the configurable count is for video.
    codecContext_->thread_count = par->codec_type == AVMEDIA_TYPE_VIDEO ? g_videoThreads.load() : 1;
    // The palette text takes the place of the extradata copied from the stream. It must come from
    // FFmpeg's allocator, since freeing the context frees it too, and the zeroed padding lets
    // parsers read slightly past the end.
    if (par->codec_type == AVMEDIA_TYPE_SUBTITLE && !paletteText_.isEmpty()) {
        av_freep(&codecContext_->extradata);
        codecContext_->extradata = static_cast<uint8_t *>(av_mallocz(size_t(paletteText_.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (codecContext_->extradata) {
            memcpy(codecContext_->extradata, paletteText_.constData(), size_t(paletteText_.size()));
            codecContext_->extradata_size = int(paletteText_.size());
        } else {
            codecContext_->extradata_size = 0;
        }
    }
    const int ret = avcodec_open2(codecContext_, codec, nullptr);
    if (ret < 0) {
        qInfo("Cannot open the %s decoder of stream %d", codec->name, _stream->index);
        avcodec_free_context(&codecContext_);
        return;
    }
    drained_ = false;
}

bool LMFFMediaStream::isOpen() const { return codecContext_ && avcodec_is_open(codecContext_); }

// The decoder's type wins once a context exists; before that the container's parameters answer, so
// a stream can be sorted by type without being opened.
int LMFFMediaStream::mediaType() const
{
    if (codecContext_)
        return codecContext_->codec_type;
    return _stream && _stream->codecpar ? _stream->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
}

bool LMFFMediaStream::isSubtitle() const { return mediaType() == AVMEDIA_TYPE_SUBTITLE; }
bool LMFFMediaStream::isVideo() const { return mediaType() == AVMEDIA_TYPE_VIDEO; }
bool LMFFMediaStream::isAudio() const { return mediaType() == AVMEDIA_TYPE_AUDIO; }

// Y is used at full range, and both colour differences are centred on 128. For the entry 0x80A080,
// y is 128, cr is 32 and cb is 0, which gives red 173, green 105 and blue 128, packed as 0xAD6980.
// Clamping keeps one component from spilling into its neighbour.
uint32_t LMFFMediaStream::rgbFromYCrCb(uint32_t entry)
{
    const double y = (entry >> 16) & 0xff;
    const double cr = double((entry >> 8) & 0xff) - 128.0;
    const double cb = double(entry & 0xff) - 128.0;
    auto component = [](double v) { return uint32_t(std::clamp(int(std::trunc(v)), 0, 255)); };
    const uint32_t r = component(y + 1.4075 * cr);
    const uint32_t g = component(y - 0.3455 * cb - 0.7169 * cr);
    const uint32_t b = component(y + 1.779 * cb);
    return r * 65536 + g * 256 + b;
}

// Builds the text form that the subtitle decoder parses from its extradata: sixteen hexadecimal
// colours separated by commas. The text is kept, so a palette given before open, or before a later
// reopen, still applies.
void LMFFMediaStream::fillPalette(const QList<uint32_t> &palette)
{
    QByteArray text("palette:");
    for (int i = 0; i < 16; ++i)
        text += QByteArray::number(rgbFromYCrCb(i < palette.size() ? palette[i] : 0), 16) + ',';
    text += "\n\r";
    paletteText_ = text;
    if (isOpen()) {
        // The decoder reads its palette when it opens.
        close();
        open();
    }
}

// Fills in a missing duration from the frame rate, average rate first. At 25 frames a second with
// a time base of 1/90000 this gives 3600. Without a duration, showsTime cannot tell whether the
// last picture still covers a time.
void LMFFMediaStream::ensureDuration(AVFrame *frame) const
{
    if (frame->pkt_duration > 0 || !_stream)
        return;
    AVRational rate = _stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = _stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        frame->pkt_duration = av_rescale_q(1, av_inv_q(rate), timebase());
}

// Empties the decoder of finished pictures, which also makes room for the next packet. Times and
// durations are settled here, before queueing, because showFrameAt and showsTime rely on them.
int LMFFMediaStream::receiveVideoFrames()
{
    int received = 0;
    while (avcodec_receive_frame(codecContext_, scratch_) >= 0) {
        scratch_->pts = bestTime(scratch_);
        ensureDuration(scratch_);
        // A full queue gives up its earliest picture, so memory stays bounded even when nobody
        // takes pictures.
        if (pending_.size() >= kMaxPending) {
            av_frame_free(&pending_.front());
            pending_.pop_front();
        }
        AVFrame *keep = av_frame_alloc();
        if (!keep) {
            av_frame_unref(scratch_);
            break;
        }
        // Moves the picture's buffers without copying pixels and leaves scratch_ empty for the
        // next receive.
        av_frame_move_ref(keep, scratch_);
        pending_.push_back(keep);
        ++received;
    }
    return received;
}

// The contents of currentFrame are replaced but its address stays, so a pointer obtained from
// frame() sees the new picture and the old pixel data is released. A caller that needs the old
// picture must hold its own reference.
bool LMFFMediaStream::takePendingFrame()
{
    if (pending_.empty())
        return false;
    AVFrame *next = pending_.front();
    pending_.pop_front();
    av_frame_unref(currentFrame);
    av_frame_move_ref(currentFrame, next);
    av_frame_free(&next);
    _hasFrame = true;
    ++shownSinceSeek_;
    return true;
}

// Takes pictures in order and stops at the first that is due later. With 0, 40 and 80 waiting and
// a target of 50, the first two are taken in turn, 40 stays current and 80 keeps waiting. An empty
// currentFrame, as after a seek, accepts the first picture even if it lies past the target.
bool LMFFMediaStream::showFrameAt(int64_t target)
{
    bool changed = false;
    while (!pending_.empty()) {
        const int64_t pts = pending_.front()->pts;
        // A picture without a time follows the one before it.
        const bool due = !currentFrame->data[0] || pts == AV_NOPTS_VALUE || target == AV_NOPTS_VALUE || pts <= target;
        if (!due)
            break;
        takePendingFrame();
        changed = true;
    }
    return changed;
}

// Meant to be asked after showFrameAt for the same target, since a waiting picture is taken as
// proof that the current one is right.
bool LMFFMediaStream::showsTime(int64_t target) const
{
    if (!pending_.empty())
        return true; // the next picture is due after the target
    if (!currentFrame->data[0])
        return false;
    const int64_t pts = currentFrame->pts;
    if (pts == AV_NOPTS_VALUE || target == AV_NOPTS_VALUE || pts > target)
        return true;
    // The end is exclusive: a picture at 40 lasting 40 covers 79 but not 80. With an unknown
    // duration the answer is no, so the caller has to decode further.
    return currentFrame->pkt_duration > 0 && pts + currentFrame->pkt_duration > target;
}

// A false result does not mean failure: decoders often need several packets before the first
// output.
bool LMFFMediaStream::decodePacket(const AVPacket *packet)
{
    if (!isOpen() || !packet)
        return false;
    const int type = mediaType();
    if (type == AVMEDIA_TYPE_SUBTITLE) {
        // decodePacketFrame sets the packet's size to 0 once it is used, so it works on a second
        // reference and the caller's packet stays intact.
        if (av_packet_ref(packetCopy_, packet) < 0)
            return false;
        av_frame_unref(scratch_);
        const bool got = decodePacketFrame(packetCopy_, scratch_);
        if (got) {
            av_frame_unref(currentFrame);
            av_frame_move_ref(currentFrame, scratch_);
            _hasFrame = true;
        }
        av_packet_unref(packetCopy_);
        return got;
    }
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
        return false;
    // A decoder that was told the input has ended refuses packets until it is flushed.
    if (drained_)
        return false;
    const bool video = type == AVMEDIA_TYPE_VIDEO;
    int pictures = 0;
    int ret = avcodec_send_packet(codecContext_, packet);
    if (ret == AVERROR(EAGAIN)) {
        // The decoder is full: take what it has, then give the packet again.
        if (video)
            pictures += receiveVideoFrames();
        else
            receiveAudioFrames(false);
        ret = avcodec_send_packet(codecContext_, packet);
    }
    if (video)
        return pictures + receiveVideoFrames() > 0;
    // The flag is cleared to learn whether this packet produced a frame, then joined with its
    // former value so that an earlier frame not yet noticed by the caller stays marked.
    const bool before = _hasFrame;
    _hasFrame = false;
    receiveAudioFrames(false);
    const bool got = _hasFrame;
    _hasFrame = before || got;
    return got;
}

void LMFFMediaStream::receiveAudioFrames(bool fromDrain)
{
    while (true) {
        const int ret = avcodec_receive_frame(codecContext_, scratch_);
        if (ret < 0)
            break;
        acceptAudioFrame(scratch_);
        av_frame_unref(scratch_);
    }
    // At the end of input the resampler must also give up the samples it holds back, or the last
    // bit of sound would be missing.
    if (fromDrain && _resample)
        _resample->flush();
}

void LMFFMediaStream::acceptAudioFrame(AVFrame *frame)
{
    // Layout and rate as the decoder reports them.
    const uint64_t mask = layoutMaskOf(codecContext_->ch_layout);
    // Rewrites the frame's layout as a plain mask so the resampler sees one description
    // throughout. The channel counts must agree, because a mask for another count would
    // misdescribe the sample data.
    if (frame->ch_layout.nb_channels == codecContext_->ch_layout.nb_channels && mask) {
        av_channel_layout_uninit(&frame->ch_layout);
        av_channel_layout_from_mask(&frame->ch_layout, mask);
    }
    if (codecContext_->sample_rate > 0)
        frame->sample_rate = codecContext_->sample_rate;

    const int64_t duration = av_rescale_q(frame->nb_samples, framebase(), timebase());
    // The decoder's own time: it moves it past the priming it drops (the guessed time does not).
    int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : bestTime(frame);
    // Several frames from one packet share its time: give them consecutive times.
    if (haveLastAudio_ && (pts == AV_NOPTS_VALUE || pts <= lastAudioPts_))
        pts = lastAudioPts_ + lastAudioDuration_;
    frame->pts = pts;
    frame->pkt_duration = duration;
    // Recorded even for frames dropped below, so that later frames without a usable time still
    // count on from the right place.
    if (pts != AV_NOPTS_VALUE) {
        haveLastAudio_ = true;
        lastAudioPts_ = pts;
        lastAudioDuration_ = duration;
    }
    // After a seek the current frame holds the target: frames whose middle lies before it go.
    const int64_t target = currentFrame->pts;
    // With a target of 1600, a frame at 1000 lasting 1024 has its middle at 1512 and is dropped;
    // with a target of 1500 it is kept. Once a frame is accepted, currentFrame->pts is that
    // frame's time, so the test lets consecutive frames through.
    if (pts != AV_NOPTS_VALUE && target != AV_NOPTS_VALUE && pts + duration / 2 < target)
        return;
    if (pts != AV_NOPTS_VALUE) {
        // Example at 44100 Hz with millisecond time stamps: a first frame of 1024 samples ends at
        // 1024, and the next is stamped 23 ms, which is sample 1014. The tolerance is 45 samples,
        // so it is taken to start at 1024 and the end becomes 2048.
        int64_t startSample = av_rescale_q(pts, timebase(), framebase());
        // Within one tick of the container clock of where the last frame ended: contiguous.
        const int64_t tolerance = av_rescale_q(1, timebase(), framebase()) + 1;
        if (audioEndSample_ != AV_NOPTS_VALUE && std::llabs(startSample - audioEndSample_) <= tolerance)
            startSample = audioEndSample_;
        audioEndSample_ = startSample + frame->nb_samples;
    } else if (audioEndSample_ != AV_NOPTS_VALUE) {
        audioEndSample_ += frame->nb_samples;
    }
    if (_resample)
        _resample->writeFrame(frame);
    // The current frame shares the buffers by reference, since the caller still owns `frame` and
    // releases it afterwards.
    av_frame_unref(currentFrame);
    av_frame_ref(currentFrame, frame);
    _hasFrame = true;
}

bool LMFFMediaStream::drain()
{
    if (!isOpen() || drained_)
        return false;
    const int type = mediaType();
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
        return false;
    // Set before sending, so the end is signalled once per seek even if the decoder reports an
    // error. seek, close and open clear it.
    drained_ = true;
    if (avcodec_send_packet(codecContext_, nullptr) < 0)
        return false;
    if (type == AVMEDIA_TYPE_VIDEO)
        return receiveVideoFrames() > 0;
    const bool before = _hasFrame;
    _hasFrame = false;
    receiveAudioFrames(true);
    const bool got = _hasFrame;
    _hasFrame = before || got;
    return got;
}

// Uses packet->size as the mark of what is left. After the decoder has taken a sound or video
// packet the size is 0, so calling again with the same packet just fetches further frames. The
// frame goes to the caller and neither the queue nor the resampler is touched.
bool LMFFMediaStream::decodePacketFrame(AVPacket *packet, AVFrame *frame)
{
    if (!isOpen() || !packet || !frame)
        return false;
    av_frame_unref(frame);
    const int type = mediaType();
    if (type == AVMEDIA_TYPE_SUBTITLE) {
        AVSubtitle subtitle{};
        int got = 0;
        const int ret = avcodec_decode_subtitle2(codecContext_, &subtitle, &got, packet);
        packet->size = 0;
        if (ret < 0 || !got)
            return false;
        applySubtitle(subtitle, packet, frame);
        avsubtitle_free(&subtitle);
        return true;
    }
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
        return false;
    if (packet->size > 0 && !drained_) {
        // When the decoder is full the size is left alone, so the packet is offered again on the
        // next call. With another result, errors included, the packet counts as spent.
        if (avcodec_send_packet(codecContext_, packet) != AVERROR(EAGAIN))
            packet->size = 0;
    }
    if (avcodec_receive_frame(codecContext_, frame) < 0)
        return false;
    if (type == AVMEDIA_TYPE_AUDIO) {
        const uint64_t mask = layoutMaskOf(codecContext_->ch_layout);
        if (frame->ch_layout.nb_channels == codecContext_->ch_layout.nb_channels && mask) {
            av_channel_layout_uninit(&frame->ch_layout);
            av_channel_layout_from_mask(&frame->ch_layout, mask);
        }
        frame->sample_rate = codecContext_->sample_rate;
    } else {
        ensureDuration(frame);
    }
    // Falls back to the packet's time when the decoder could not give one.
    frame->pts = bestTime(frame) != AV_NOPTS_VALUE ? bestTime(frame) : packet->pts;
    return true;
}

// For "0,0,Default,,0,0,0,,{\i1}Hi\Nyou, all" the result is "Hi", a line break, then "you, all". A
// line with fewer than eight commas is taken whole as text.
QString LMFFMediaStream::textFromAssLine(const QString &line)
{
    // "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text": the text follows the
    // eighth comma and may hold commas of its own.
    int start = 0;
    for (int commas = 0; commas < 8; ++commas) {
        const int comma = line.indexOf(QLatin1Char(','), start);
        if (comma < 0) {
            start = 0;
            break;
        }
        start = comma + 1;
    }
    QString text;
    text.reserve(line.size() - start);
    int depth = 0;
    for (int i = start; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('{')) {
            ++depth;
            continue;
        }
        // A closing brace with no open block is ordinary text and is kept. An opening brace that
        // is never closed hides the rest of the line.
        if (c == QLatin1Char('}') && depth > 0) {
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            const QChar next = line[i + 1];
            if (next == QLatin1Char('N') || next == QLatin1Char('n')) {
                text += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('h')) {
                text += QLatin1Char(' ');
                ++i;
                continue;
            }
        }
        text += c;
    }
    // Trailing breaks would add blank lines when several texts are joined.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

// Writes the timing into `frame`, which carries no picture data, and the content into _subtitle
// and _subtitleString. With a time base of 1/1000, a base of 5000 and display times of 200 and
// 2200, the frame gets pts 5200 and duration 2000.
void LMFFMediaStream::applySubtitle(const AVSubtitle &subtitle, const AVPacket *packet, AVFrame *frame)
{
    const AVRational tb = timebase();
    int64_t base = subtitle.pts != AV_NOPTS_VALUE ? av_rescale_q(subtitle.pts, AV_TIME_BASE_Q, tb) : packet->pts;
    if (base == AV_NOPTS_VALUE)
        base = packet->dts != AV_NOPTS_VALUE ? packet->dts : 0;
    const AVRational ms{1, 1000};
    const int64_t pts = base + av_rescale_q(subtitle.start_display_time, ms, tb);
    int64_t duration = 0;
    // The largest 32-bit value means no stated end, so the packet's duration is used instead; if
    // that is missing too, the duration stays 0, meaning unknown.
    if (subtitle.end_display_time > subtitle.start_display_time && subtitle.end_display_time != UINT32_MAX)
        duration = av_rescale_q(int64_t(subtitle.end_display_time) - subtitle.start_display_time, ms, tb);
    else if (packet->duration > 0)
        duration = packet->duration;
    frame->pts = pts;
    frame->pkt_dts = pts;
    frame->pkt_duration = duration;

    if (subtitle.num_rects == 0) {
        // An empty subtitle clears the screen.
        _subtitleString.clear();
        _subtitle = {};
        return;
    }
    QStringList texts;
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect *rect = subtitle.rects[i];
        if (!rect)
            continue;
        if (rect->type == SUBTITLE_ASS && rect->ass) {
            texts << textFromAssLine(QString::fromUtf8(rect->ass));
        } else if (rect->type == SUBTITLE_TEXT && rect->text) {
            texts << QString::fromUtf8(rect->text);
        } else if (rect->type == SUBTITLE_BITMAP) {
            const int w = rect->w, h = rect->h;
            if (w <= 0 || h <= 0 || w > kMaxSubtitleSide || h > kMaxSubtitleSide || !rect->data[0]
                || !rect->data[1] || rect->linesize[0] < w)
                continue;
            QImage image(w, h, QImage::Format_ARGB32);
            if (image.isNull())
                continue;
            const auto *palette = reinterpret_cast<const uint32_t *>(rect->data[1]);
            // Pixels are indexes into the palette. One beyond the stated colour count becomes
            // fully transparent instead of reading past the table.
            const int colours = std::clamp(rect->nb_colors, 0, 256);
            for (int y = 0; y < h; ++y) {
                const uint8_t *src = rect->data[0] + size_t(y) * size_t(rect->linesize[0]);
                auto *dst = reinterpret_cast<uint32_t *>(image.scanLine(y));
                for (int x = 0; x < w; ++x)
                    dst[x] = src[x] < colours ? palette[src[x]] : 0;
            }
            // The image's position is measured from the bottom of the picture. In a video 480
            // high, a rectangle at y 400 with height 60 leaves 20 rows below it, so its vertical
            // position is 20.
            const int videoHeight = _media ? _media->videoFormat().height : 0;
            _subtitle = LMSubtitlePicture{image, QPoint(rect->x, videoHeight - rect->y - h)};
        }
    }
    if (!texts.isEmpty())
        _subtitleString = texts.join(QLatin1Char('\n'));
}

// Both parts are raised to at least 1, because rescaling with a zero in the time base would divide
// by zero.
AVRational LMFFMediaStream::timebase() const
{
    AVRational tb = _stream ? _stream->time_base : AVRational{1, 1};
    if (tb.num < 1)
        tb.num = 1;
    if (tb.den < 1)
        tb.den = 1;
    return tb;
}

// One tick is one sample at the decoder's rate, the unit of audioEndSample_. This can differ from
// the resampler's output rate, which audioOutputTimebase describes.
AVRational LMFFMediaStream::framebase() const
{
    const int rate = codecContext_ ? codecContext_->sample_rate : (_stream ? _stream->codecpar->sample_rate : 0);
    return rate > 0 ? AVRational{1, rate} : AVRational{1, 1};
}

AVRational LMFFMediaStream::audioOutputTimebase() const
{
    const int rate = _resample ? _resample->outFormat().sample_rate : 0;
    return rate > 0 ? AVRational{1, rate} : AVRational{1, 1};
}

// An unknown start counts as 0, as does an unknown duration below, so callers cannot tell unknown
// from zero.
int64_t LMFFMediaStream::startTime() const
{
    return _stream && _stream->start_time != AV_NOPTS_VALUE ? _stream->start_time : 0;
}

int64_t LMFFMediaStream::duration() const
{
    return _stream && _stream->duration != AV_NOPTS_VALUE ? _stream->duration : 0;
}

// Resets this stream alone; positioning the demultiplexer is the media's part. Packets read from
// the old position must not be decoded afterwards.
void LMFFMediaStream::seek(int64_t time)
{
    if (isOpen())
        avcodec_flush_buffers(codecContext_);
    drained_ = false;
    for (AVFrame *frame : pending_)
        av_frame_free(&frame);
    pending_.clear();
    shownSinceSeek_ = 0;
    seekTarget_ = time;
    // The order matters: releasing the frame also clears its time, so the target is stored after
    // it. The empty data makes showFrameAt accept the first picture.
    av_frame_unref(currentFrame);
    currentFrame->pts = time;
    _subtitle = {};
    _audio_sync_frame = av_rescale_q(time, timebase(), audioOutputTimebase());
    // If the old times stayed, the lower time stamps after a backward seek would look like repeats
    // and be replaced by times that run on from the old position.
    haveLastAudio_ = false;
    audioEndSample_ = AV_NOPTS_VALUE;
    if (_resample)
        _resample->close();
}

int LMFFMediaStream::bitrate() const
{
    if (codecContext_)
        return int(codecContext_->bit_rate);
    return _stream && _stream->codecpar ? int(_stream->codecpar->bit_rate) : 0;
}

// Uses the stream's base rate when it falls within 1 to 50, else the average rate, else 30. A base
// rate of 90000/1, really a clock, with an average of 25/1 gives 25. The two film and broadcast
// rates are matched as fractions first, because the whole-number division below would cut them to
// 23 and 29.
float LMFFMediaStream::framerateFor(AVRational real, AVRational average)
{
    float value = 0;
    if (av_cmp_q(real, AVRational{24000, 1001}) == 0 && real.den > 0)
        value = 23.97f;
    else if (av_cmp_q(real, AVRational{30000, 1001}) == 0 && real.den > 0)
        value = 29.97f;
    else if (real.num >= 1 && real.den >= 1)
        value = float(real.num / real.den);
    if (value >= 1 && value <= 50)
        return value;
    if (average.den >= 1 && average.num > 0)
        value = float(average.num / average.den);
    if (value > 50 || value < 1)
        return 30;
    return value;
}

float LMFFMediaStream::framerate() const
{
    if (!_stream)
        return framerateFor(AVRational{0, 0}, AVRational{0, 0});
    return framerateFor(_stream->r_frame_rate, _stream->avg_frame_rate);
}

QString LMFFMediaStream::language() const
{
    const AVDictionaryEntry *entry = _stream ? av_dict_get(_stream->metadata, "language", nullptr, 0) : nullptr;
    return LibMedia::displayStringForLanguage(entry ? QString::fromUtf8(entry->value) : QString());
}

QString LMFFMediaStream::codecName() const
{
    return codecContext_ && codecContext_->codec ? QString::fromUtf8(codecContext_->codec->name) : QString();
}

// The sample format is -1 for a stream that is not audio. An open decoder is asked first, since it
// may know the format more exactly than the container states.
LMFFAudioFormat LMFFMediaStream::audioFormat() const
{
    LMFFAudioFormat format{-1, 0, 0};
    if (!isAudio())
        return format;
    if (codecContext_) {
        format.sample_fmt = codecContext_->sample_fmt;
        format.sample_rate = codecContext_->sample_rate;
        format.channel_layout = layoutMaskOf(codecContext_->ch_layout);
    } else if (_stream && _stream->codecpar) {
        format.sample_fmt = _stream->codecpar->format;
        format.sample_rate = _stream->codecpar->sample_rate;
        format.channel_layout = layoutMaskOf(_stream->codecpar->ch_layout);
    }
    return format;
}

LMFFVideoFormat LMFFMediaStream::videoFormat() const
{
    LMFFVideoFormat format{-1, 0, 0};
    if (!isVideo())
        return format;
    if (codecContext_) {
        format.pix_fmt = codecContext_->pix_fmt;
        format.width = codecContext_->width;
        format.height = codecContext_->height;
    } else if (_stream && _stream->codecpar) {
        format.pix_fmt = _stream->codecpar->format;
        format.width = _stream->codecpar->width;
        format.height = _stream->codecpar->height;
    }
    return format;
}

// The angle is negated because FFmpeg reports it counter-clockwise. An angle of 90 gives quarter
// -1 and a result of 270; an angle of -90 gives 90. Adding 4 before the last remainder is needed
// since the remainder of a negative number is negative in C++.
int LMFFMediaStream::rotationForDisplayMatrix(const int32_t *matrix)
{
    if (!matrix)
        return 0;
    // The matrix's turn, counter-clockwise; the picture is shown turned as the matrix says.
    const double angle = av_display_rotation_get(matrix);
    if (!std::isfinite(angle))
        return 0;
    const long quarter = std::lround(-angle / 90.0);
    // Only quarter turns are shown turned (within a degree, as FFmpeg's player does).
    if (std::fabs(-angle - double(quarter) * 90.0) > 1.0)
        return 0;
    return int(((quarter % 4) + 4) % 4) * 90;
}

int LMFFMediaStream::displayRotation() const
{
    if (!_stream || !isVideo())
        return 0;
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(_stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix has nine 32-bit values; shorter data would be read past its end.
    if (!data || size < 9 * sizeof(int32_t))
        return 0;
    return rotationForDisplayMatrix(reinterpret_cast<const int32_t *>(data));
}

// Reading consumes sound from the resampler, not from the decoder, so the media must have fed
// enough packets beforehand. Without a resampler it returns 0 and leaves the buffer untouched.
int LMFFMediaStream::readSample(float *buffer, int frames)
{
    return _resample ? _resample->readSample(buffer, frames) : 0;
}

int LMFFMediaStream::outputSamples() const { return _resample ? _resample->outputSamples() : 0; }

LMFFAudioFormat LMFFMediaStream::audioOutputFormat() const
{
    return _resample ? _resample->outFormat() : LMFFAudioFormat{};
}

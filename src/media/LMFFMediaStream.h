// One elementary stream of an opened container: opens and closes its decoder, decodes the
// packets its media hands it, keeps the latest decoded frame as the current frame, and feeds
// decoded audio into its resampler (interchange format), from which the media reads.
#pragma once

#include "media/LMFFCommon.h"
#include "media/LMSubtitlePicture.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct AVSubtitle;
class LMFFAudioResample;
class LMFFMedia;

class LMFFMediaStream {
public:
    LMFFMediaStream();
    ~LMFFMediaStream();
    LMFFMediaStream(const LMFFMediaStream &) = delete;
    LMFFMediaStream &operator=(const LMFFMediaStream &) = delete;

    void close();
    void open();
    bool isOpen() const;
    AVCodecContext *codecContext() const { return codecContext_; }
    // FFmpeg's media type: 0 video, 1 audio, 3 subtitle; -1 without a stream.
    int mediaType() const;
    bool isSubtitle() const;
    bool isVideo() const;
    bool isAudio() const;
    bool isValidAudio() const { return false; }
    // Sixteen entries, Y in bits 16-23, Cr in 8-15, Cb in 0-7: becomes the decoder's palette.
    void fillPalette(const QList<uint32_t> &palette);
    // Decodes one packet; true when it produced output. Audio and subtitles become current at
    // once; decoded pictures wait in display order until `showFrameAt` or `takePendingFrame`
    // makes them current, so reading ahead never moves the picture past the asked time.
    bool decodePacket(const AVPacket *packet);
    // Decodes once from the packet into `frame` (audio: consumes the bytes used).
    bool decodePacketFrame(AVPacket *packet, AVFrame *frame);
    // End of input: lets the decoder give the frames it still holds. True when any came.
    bool drain();
    // Makes the next decoded picture current.
    bool takePendingFrame();
    bool hasPendingFrame() const { return !pending_.empty(); }
    // Makes current every waiting picture shown no later than `target` (stream time base), and
    // the first picture after a seek whatever its time. True when the current frame changed.
    bool showFrameAt(int64_t target);
    // Whether the current picture is known to be the one shown at `target`: a later picture is
    // already waiting, the current one lasts past the target, or it is the first one there is.
    bool showsTime(int64_t target) const;
    // Pictures made current since the last seek, and the time of that seek (AV_NOPTS_VALUE
    // before the first), in the stream time base.
    int framesShownSinceSeek() const { return shownSinceSeek_; }
    int64_t seekTarget() const { return seekTarget_; }

    AVRational timebase() const;
    AVRational framebase() const;
    AVRational audioOutputTimebase() const;
    int64_t startTime() const;
    int64_t duration() const;
    // Positions at T (stream time base): decoder flushed, waiting audio dropped.
    void seek(int64_t time);
    int bitrate() const;
    float framerate() const;
    static float framerateFor(AVRational real, AVRational average);
    QString language() const;
    QString codecName() const;
    LMFFAudioFormat audioFormat() const;
    LMFFVideoFormat videoFormat() const;
    // The clockwise turn (0, 90, 180 or 270 degrees) that shows a decoded picture upright, as
    // the stream's display matrix asks (clips filmed upright on a phone); 0 without one.
    int displayRotation() const;
    // The turn for a display matrix, as FFmpeg's own player applies it: its angle rounded to
    // the nearest quarter turn.
    static int rotationForDisplayMatrix(const int32_t *matrix);
    AVFrame *frame() const { return currentFrame; }
    int readSample(float *buffer, int frames);
    // Where the audio written into the resampler ends, in the decoder's samples (framebase);
    // contiguous frames continue exactly, so coarse container time stamps do not add jitter.
    // AV_NOPTS_VALUE before the first frame after a seek.
    int64_t audioEndSample() const { return audioEndSample_; }
    int outputSamples() const;
    LMFFAudioFormat audioOutputFormat() const;

    LMFFMedia *media() const { return _media; }
    void setMedia(LMFFMedia *media) { _media = media; }
    bool enable() const { return _enable; }
    void setEnable(bool enable) { _enable = enable; }
    AVStream *stream() const { return _stream; }
    void setStream(AVStream *stream);
    int64_t audio_sync_frame() const { return _audio_sync_frame; }
    void setAudio_sync_frame(int64_t frame) { _audio_sync_frame = frame; }
    const LMSubtitlePicture &subtitle() const { return _subtitle; }
    void setSubtitle(const LMSubtitlePicture &subtitle) { _subtitle = subtitle; }
    QString subtitleString() const { return _subtitleString; }
    void setSubtitleString(const QString &text) { _subtitleString = text; }
    bool hasFrame() const { return _hasFrame; }
    void setHasFrame(bool hasFrame) { _hasFrame = hasFrame; }
    std::shared_ptr<LMFFAudioResample> resample() const { return _resample; }
    void setResample(const std::shared_ptr<LMFFAudioResample> &resample) { _resample = resample; }

    // Decoder threads for video streams opened from now on (0: FFmpeg's choice).
    static void setVideoDecoderThreads(int threads);
    static int videoDecoderThreads();

    // The dialogue text of a styled subtitle line ("ReadOrder,Layer,Style,...,Effect,Text"):
    // the Text field with override blocks removed and "\N" as line breaks.
    static QString textFromAssLine(const QString &line);
    // A palette entry (Y, Cr, Cb) as packed RGB, components clamped to 0-255.
    static uint32_t rgbFromYCrCb(uint32_t entry);

private:
    void receiveAudioFrames(bool fromDrain);
    void acceptAudioFrame(AVFrame *frame);
    void applySubtitle(const AVSubtitle &subtitle, const AVPacket *packet, AVFrame *frame);
    void ensureDuration(AVFrame *frame) const;
    // Moves what the decoder has ready into the waiting pictures; how many came.
    int receiveVideoFrames();

    AVFrame *currentFrame = nullptr;
    bool _enable = false;
    bool _hasFrame = false;
    LMFFMedia *_media = nullptr;
    AVStream *_stream = nullptr;
    int64_t _audio_sync_frame = 0;
    LMSubtitlePicture _subtitle;
    QString _subtitleString;
    std::shared_ptr<LMFFAudioResample> _resample;

    AVCodecContext *codecContext_ = nullptr;
    AVFrame *scratch_ = nullptr;
    AVPacket *packetCopy_ = nullptr;
    std::deque<AVFrame *> pending_;
    int shownSinceSeek_ = 0;
    int64_t seekTarget_ = INT64_MIN;
    bool drained_ = false;
    int64_t lastAudioPts_ = 0;
    int64_t lastAudioDuration_ = 0;
    bool haveLastAudio_ = false;
    int64_t audioEndSample_ = INT64_MIN;
    QByteArray paletteText_;
};

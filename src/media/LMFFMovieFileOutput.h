// Encodes and writes one movie or audio file with FFmpeg. The container follows the file
// name's extension; pictures pass through a picture converter into the encoder's pixel format
// and size, audio through a resampler into the encoder's sample format, cut into frames of the
// encoder's frame size.
//
// Calling order: setPath, setMovieFormat, optionally setAudioInputFormat; openVideo and/or
// openAudio; startOutput; any mix of picture and audio writes; stopOutput.
//
// Every encoder, muxer and file result is checked. The first failure (a full disk, a file
// too large, a vanished folder, an encoder error) is kept: hasFailed() turns true, later
// writes do nothing, errorString() names the cause, and stopOutput() returns false and
// removes the broken file. Owners poll hasFailed() to stop early. One object writes
// one file. Every operation except drawImage() is used by one thread at a time, with one
// exception: while the output runs, one thread may write pictures and another audio (the two
// meet only in the muxer, under its lock).
#pragma once

#include "media/LMFFCommon.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVStream;
class LMFFAudioResample;
class LMFFImageColorspaceConverter;

namespace kv {
class BitmapContext;
class Picture;
class WriteBehind;
}

class LMFFMovieFileOutput {
public:
    using StreamBlock = std::function<void(AVStream *stream, AVCodecContext *codec, const AVCodec *encoder)>;

    LMFFMovieFileOutput();
    ~LMFFMovieFileOutput();
    LMFFMovieFileOutput(const LMFFMovieFileOutput &) = delete;
    LMFFMovieFileOutput &operator=(const LMFFMovieFileOutput &) = delete;

    bool isAudioOpen() const { return audioStream != nullptr; }
    bool isVideoOpen() const { return videoStream != nullptr; }
    bool isMovieOpen() const { return formatContext_ != nullptr; }
    AVFormatContext *formatContext() const { return formatContext_; }

    // Creates the container context for path() when there is none.
    void createMovieOutput();
    // Adds one encoding stream: finds the encoder, adds the stream, runs the block on it and
    // opens the encoder. Null when any step fails (the stream then stays unopened).
    AVStream *openOutputStream(int codecId, const StreamBlock &block);

    void openAudio();
    // The opened audio encoder's sample format, channel layout and rate (zero when not open).
    LMFFAudioFormat outputAudioFormat() const;
    // frameTime / framerate of the movie format, in seconds.
    AVRational movieFrameDuration() const;
    void openVideo();
    // The video encoder's pixel format and size (all 0 without a video stream).
    LMFFVideoFormat outputVideoFormat() const;

    // Prepares the conversions, opens the file and writes the header. On failure everything
    // opened so far is closed and freed, and the output cannot be used any more.
    bool startOutput();
    // Encodes what is left (the last partial audio frame too), drains both encoders, writes
    // the trailer and closes everything. True when the whole file was written; after any
    // failure (see hasFailed()) the file is removed and the answer is false.
    bool stopOutput();

    // A write, encode or open failed; the file is not usable. Any thread.
    bool hasFailed() const;
    // The first failure in one line, with the system's reason ("File too large"); empty
    // while nothing failed.
    QString errorString() const;

    // Fills the frame (its nb_samples) from the resampler when enough audio waits.
    bool readAudioFrameFromBuffer(AVFrame *frame);
    // Interleaved samples in audioInputFormat().
    void writeAudioData(const QByteArray &data);
    void writeSample(const void *samples, int frames);

    // Encodes the converter's current picture as the next picture lasting `duration` seconds.
    void writeVideoFrameDuration(AVRational duration);
    void writeVideoFrame(const AVFrame *frame);
    void writeImage(const kv::Picture &image);
    void writeCGContext(const kv::BitmapContext *context);
    // Lasting duration / framerate seconds.
    void writeCGContext(const kv::BitmapContext *context, int32_t duration);

    // Pictures converted away from the encoder's thread: a new picture in the encoder's format
    // and size that LMFFImageColorspaceConverter::convertContextToFrame fills (valid after
    // startOutput; nullptr when that conversion cannot make the format; the caller frees it),
    // and the encoding of one such picture, lasting one movie frame. The encoder takes a
    // reference to the picture's buffer instead of a copy, and may hold it for a while:
    // convertContextToFrame gives the frame a new buffer while the old one is held.
    AVFrame *createConvertibleFrame() const;
    void writeConvertedFrame(AVFrame *frame);
    // The same lasting duration / framerate seconds.
    void writeConvertedFrame(AVFrame *frame, int32_t duration);

    // A new context of the output picture size (valid after startOutput); the caller owns it.
    std::shared_ptr<kv::BitmapContext> createCGContext();
    // Draws the picture stretched over the context. Safe on any thread for its own context.
    void drawImage(const kv::Picture &image, kv::BitmapContext *context);

    // Encodes one frame, or with no frame drains one packet, and writes what came out.
    // True when the encoder gave a packet.
    bool writeFrame(AVFrame *frame, AVStream *stream);

    LMFFAudioResample *resample() const { return _resample.get(); }
    LMFFImageColorspaceConverter *videoConverter() const { return _videoConverter.get(); }
    QString path() const { return _path; }
    void setPath(const QString &path) { _path = path; }
    // The container's short name ("mp4", "wav"); empty (the default) follows the extension.
    void setContainerName(const QString &name) { _containerName = name; }
    LMFFAudioFormat audioInputFormat() const { return _audioInputFormat; }
    void setAudioInputFormat(const LMFFAudioFormat &format) { _audioInputFormat = format; }
    LMFFMovieFileOutputFormat movieFormat() const { return _movieFormat; }
    void setMovieFormat(const LMFFMovieFileOutputFormat &format) { _movieFormat = format; }

    // Pictures written and pictures skipped because none had been converted yet (tests).
    int64_t videoFramesWritten() const { return videoFramesWritten_; }
    int64_t video_pts() const { return video_pts_; }
    int64_t audio_pts() const { return audio_pts_; }

private:
    AVCodecContext *codecFor(const AVStream *stream) const;
    bool encodeAudioFrames(bool flushPartial);
    void closeEverything();
    bool ensureVideoPicture();
    // Sends one picture lasting `ticks` of the encoder's time base as the next one.
    void encodePicture(AVFrame *picture, int64_t ticks);
    // Keeps the first failure: what failed and the codec library's error code.
    void recordError(const char *what, int code);

    AVFormatContext *formatContext_ = nullptr;
    AVStream *audioStream = nullptr;
    AVStream *videoStream = nullptr;
    AVCodecContext *audioCodec_ = nullptr;
    AVCodecContext *videoCodec_ = nullptr;
    int64_t video_pts_ = 0;
    int64_t audio_pts_ = 0;
    std::unique_ptr<LMFFAudioResample> _resample;
    std::unique_ptr<LMFFImageColorspaceConverter> _videoConverter;
    QString _path;
    QString _containerName;
    LMFFAudioFormat _audioInputFormat;
    LMFFMovieFileOutputFormat _movieFormat;

    AVFrame *audioFrame_ = nullptr;  // reused for every audio frame, buffer on the heap
    AVFrame *videoFrame_ = nullptr;  // a description of the converter's picture
    bool fileOpen_ = false;
    bool headerWritten_ = false;
    bool audioDraining_ = false;
    bool videoDraining_ = false;
    bool stopped_ = false;
    int64_t videoFramesWritten_ = 0;
    std::map<int64_t, int64_t> pendingDurations_; // picture pts -> its ticks, until encoded
    std::mutex muxLock_;                          // packets of both streams into the container
    std::unique_ptr<kv::WriteBehind> writeBehind_; // under muxLock_: the file goes to disk as it grows
    mutable std::mutex errorLock_;
    QString error_;                               // the first failure, empty while none
    std::atomic<bool> failed_{false};
};

// Movie generators: a sequence of drawn pictures, each with its own duration, written as a
// video-only movie. The screen and window recorders take an image buffer from the generator
// (createImageBuffer), draw into it through fillImageBuffer and append it with the time it
// stands for.
//
// Two engines share one interface:
//  - GeneralMovieGeneratorInternal writes through the media engine's file output with a
//    1/6000 s time base; the codec is named by a type string ("h264", "mpeg4", ...; an
//    unknown name takes the container's default) and the container follows the path.
//  - AFMovieGenerator always writes an H.264 QuickTime movie on a 1/1000 s time base.
// Both stamp every frame at its start (the first one at 0) and carry the part of a duration
// that does not fill a whole tick into the next frame, so the written total never falls a
// tick behind the sum of the durations.
//
// Calling order: start once, then any number of createImageBuffer/fillImageBuffer/
// appendImageBuffer, then stopMovieGenerator. The generators take no locks: every call to one
// generator comes from one thread at a time (the recorders hand appends to a serial queue).
// Failures answer false; a generator that failed to start takes frames and does nothing.
#pragma once

#include "platform/picture/BitmapContext.h"

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class LMFFMovieFileOutput;
struct AVFrame;

// A rational duration: value / timescale seconds (a timescale below 1 counts as 1).
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 1;

    double seconds() const { return double(value) / double(timescale < 1 ? 1 : timescale); }
};

using ImageBuffer = std::shared_ptr<kv::BitmapContext>;
using ImageBufferBlock = std::function<void(kv::BitmapContext *context)>;

class MovieGeneratorEngine {
public:
    virtual ~MovieGeneratorEngine() = default;
    // Opens the movie at `path` for pictures of `size` (each side truncated, then made even).
    virtual bool startImageMovieGenerator(QSizeF size, const QString &path, const QString &type) = 0;
    // Writes what waits and closes the file. False when the movie is not whole.
    virtual bool stopMovieGenerator() = 0;
    virtual void fillImageBuffer(const ImageBuffer &buffer, const ImageBufferBlock &block);
    virtual void appendImageBuffer(const ImageBuffer &buffer, MediaTime duration) = 0;
    // A picture of the movie's size; null when the generator is not running. It may be one
    // handed out before and let go by every holder since: it then still holds its last frame,
    // so a drawer covers it whole or clears it first.
    virtual ImageBuffer createImageBuffer() = 0;
};

// The common work of both engines: one media-engine output, ticks of 1/rate s.
class TickMovieWriter : public MovieGeneratorEngine {
public:
    TickMovieWriter();
    ~TickMovieWriter() override;

    bool stopMovieGenerator() override;
    void appendImageBuffer(const ImageBuffer &buffer, MediaTime duration) override;
    ImageBuffer createImageBuffer() override;

    LMFFMovieFileOutput *movie() const { return _movie.get(); }
    double durationUnused() const { return _durationUnused; }
    // Ticks written so far (the end of the last frame).
    int64_t ticksWritten() const { return ticksWritten_; }
    // The video bit rate of the next start, bit/s.
    int32_t videoBitrate() const { return videoBitrate_; }
    void setVideoBitrate(int32_t bitrate) { videoBitrate_ = bitrate; }

    // The number of whole ticks of the frame and the carried fraction (seconds) after it.
    static int64_t ticksFor(double carried, MediaTime duration, int rate, double *carryOut);

    static constexpr int32_t kDefaultBitrate = 8000000;

protected:
    bool open(QSizeF size, const QString &path, int32_t codecId, int rate, const QString &container);

private:
    struct BufferPool;

    // Pictures handed out come back here when their last holder lets go, so a recording makes
    // a few pictures (each 8 MB at 1920 x 1080, zeroed by the system) instead of one a frame.
    std::shared_ptr<BufferPool> pool_;
    std::unique_ptr<LMFFMovieFileOutput> _movie;
    // The encoder's picture, converted into from each appended one: a picture of its own that
    // the encoder takes by reference (a bare description of one would be copied into a new
    // buffer every frame); null when the encoder takes another format.
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> converted_{nullptr, nullptr};
    double _durationUnused = 0;
    int64_t ticksWritten_ = 0;
    int32_t videoBitrate_ = kDefaultBitrate;
    int rate_ = 1;
    bool running_ = false;
};

class GeneralMovieGeneratorInternal : public TickMovieWriter {
public:
    static constexpr int kTicksPerSecond = 6000;
    // `type` names the codec (lm_get_codec_id_by_name); the container follows the path.
    bool startImageMovieGenerator(QSizeF size, const QString &path, const QString &type) override;
};

class AFMovieGenerator : public TickMovieWriter {
public:
    static constexpr int kTicksPerSecond = 1000;
    // Replaces any file at the path with an H.264 QuickTime movie; the type is not used.
    bool startImageMovieGenerator(QSizeF size, const QString &path, const QString &type) override;
    // The four bytes of a codec code as characters, highest byte first ('avc1' -> "avc1").
    static QString stringFromVideoCodec(uint32_t code);
};

class GeneralMovieGenerator {
public:
    GeneralMovieGenerator();
    ~GeneralMovieGenerator();

    // The path's last extension chooses the engine and codec and is cut off: "afh264" (exact
    // case) writes H.264 QuickTime through AFMovieGenerator, any other names the media
    // engine's codec, so "clip.mov.h264" writes H.264 into "clip.mov".
    bool startMovieGenerator(QSizeF size, const QString &path);
    // The codec named explicitly; the path is written as it stands. "afh264" chooses
    // AFMovieGenerator as the suffix would.
    bool startMovieGenerator(QSizeF size, const QString &path, const QString &codec);

    bool startImageMovieGenerator(QSizeF size, const QString &path, const QString &type)
    {
        return _internal->startImageMovieGenerator(size, path, type);
    }
    bool stopMovieGenerator() { return _internal->stopMovieGenerator(); }
    void fillImageBuffer(const ImageBuffer &buffer, const ImageBufferBlock &block)
    {
        _internal->fillImageBuffer(buffer, block);
    }
    void appendImageBuffer(const ImageBuffer &buffer, MediaTime duration)
    {
        _internal->appendImageBuffer(buffer, duration);
    }
    ImageBuffer createImageBuffer() { return _internal->createImageBuffer(); }

    MovieGeneratorEngine *internal() const { return _internal.get(); }
    void setInternal(std::unique_ptr<MovieGeneratorEngine> engine);
    // The bit rate the next start's engine writes at, bit/s.
    void setVideoBitrate(int32_t bitrate) { videoBitrate_ = bitrate; }

private:
    std::unique_ptr<MovieGeneratorEngine> _internal;
    int32_t videoBitrate_ = TickMovieWriter::kDefaultBitrate;
};

// Turns an ordered list of clips into one output file through the movie file output. Each
// clip contributes its used range; clips follow one another without gaps; each clip's sound
// gets its own fade-in and fade-out. The work runs on a thread of its own, which interleaves
// pictures and sound (pictures at most about one second ahead of the sound), keeps at most 10
// picture requests in flight and draws the pictures that come back into a pool of 10 bitmap
// contexts. The result is written under a hidden temporary name beside the path and renamed
// onto it (with the mode the umask gives) only when the whole file was written and the
// conversion was not cancelled; a failed write (full disk, file too large, vanished folder)
// stops the conversion at once, removes the partial file, leaves any file at the path as it
// was and ends with isFailed() and errorString(). The delegate hears of the end on the main
// thread.
#pragma once

#include "conversion/VCImagePool.h"
#include "media/LMFFCommon.h"
#include "media/LMFFMovie.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

struct AVFrame;

class LMFFMovieFileOutput;
class VCVideoConverter;

// What the converter hands a decoder to deliver pictures: a clip's movie calls the
// MovieImageProvider call-back with its effect picture; decoders that draw themselves (the
// timeline, a menu page) call fillImageBufferWithBlock().
class VCImageBufferProvider : public MovieImageProvider {
public:
    using DrawBlock = std::function<void(kv::BitmapContext &context)>;
    // Waits for a free context, draws into it with the block and queues it for encoding.
    // When the conversion is cancelled first, returns without running the block.
    virtual void fillImageBufferWithBlock(const DrawBlock &block) = 0;
    // The same for a block that replaces every pixel of the context with opaque ones, or
    // clears the context itself before drawing less (or nothing): the context is handed over
    // as it was left, without first being cleared to black.
    virtual void fillImageBufferWithCoveringBlock(const DrawBlock &block) { fillImageBufferWithBlock(block); }

    // Told by a drawer which rows of the context it has finished (raster rows from the top,
    // [first, first + count)), possibly on several threads at once, so that they are converted
    // for the encoder while still in the cache. Rows never told of are converted after the block.
    using RowsDrawn = std::function<void(int first, int count)>;
    using BandedDrawBlock = std::function<void(kv::BitmapContext &context, const RowsDrawn &rowsDrawn)>;
    // fillImageBufferWithCoveringBlock for a drawer that tells of its rows as it finishes them.
    virtual void fillImageBufferWithCoveringBands(const BandedDrawBlock &block)
    {
        fillImageBufferWithCoveringBlock([&block](kv::BitmapContext &context) { block(context, RowsDrawn()); });
    }
};

// The decoder side of an item: what the converter asks of it.
class VCMovieDecoder {
public:
    virtual ~VCMovieDecoder() = default;
    virtual void configOutputFormat(const LMFFAudioFormat &format) = 0;
    virtual void setDisableVideo(bool disable) = 0;
    virtual void setExportMovie(bool exportMovie) = 0;
    virtual void setCurrentTime(int64_t time) = 0;
    // Returns when every picture request handed over before it has been served.
    virtual void flushOperation() = 0;
    virtual int64_t currentVideoMediaMaxTime() = 0;
    // Fills `frame` interchange frames (stereo float); false when it delivered nothing.
    virtual bool readSample(float *sample, int frame) = 0;
    // Queues a picture request; the decoder must answer the provider exactly once.
    virtual void decodeImageAtTime(int64_t time, VCImageBufferProvider *provider, bool waitUntilDone) = 0;
    // True when readSample may run on another thread than the picture requests (the sound
    // comes from a source of its own): the converter then encodes sound and pictures side
    // by side.
    virtual bool readsSoundApartFromPictures() const { return false; }
};

// The decoder over an engine movie.
class LMFFMovieDecoderAdapter : public VCMovieDecoder {
public:
    explicit LMFFMovieDecoderAdapter(std::shared_ptr<LMFFMovie> movie) : movie_(std::move(movie)) {}
    void configOutputFormat(const LMFFAudioFormat &format) override { movie_->configOutputFormat(format); }
    void setDisableVideo(bool disable) override { movie_->setDisableVideo(disable); }
    void setExportMovie(bool exportMovie) override { movie_->setExportMovie(exportMovie); }
    void setCurrentTime(int64_t time) override { movie_->setCurrentTime(time); }
    void flushOperation() override { movie_->flushOperation(); }
    int64_t currentVideoMediaMaxTime() override { return movie_->currentVideoMediaMaxTime(); }
    bool readSample(float *sample, int frame) override { return movie_->readSample(sample, frame); }
    void decodeImageAtTime(int64_t time, VCImageBufferProvider *provider, bool waitUntilDone) override
    {
        movie_->decodeImageAtTimeProviderWaitUntilDone(time, provider, waitUntilDone);
    }
    const std::shared_ptr<LMFFMovie> &movie() const { return movie_; }

private:
    std::shared_ptr<LMFFMovie> movie_;
};

// An item the converter converts: a clip, the timeline or a menu page.
class VCMovieSource {
public:
    virtual ~VCMovieSource() = default;
    virtual std::shared_ptr<VCMovieDecoder> movieDecoder() = 0;
    virtual int64_t trimStart() const = 0;
    virtual int64_t trimDuration() const = 0;
    virtual int64_t fadeIn() const = 0;
    virtual int64_t fadeOut() const = 0;
    virtual bool hasAudio() const = 0;
    virtual bool hasVideo() const = 0;
    virtual void updateMovieWatermarkImageIfNeeded() {}
};

class VCVideoConverterDelegate {
public:
    virtual ~VCVideoConverterDelegate() = default;
    virtual void converterDidFinished(VCVideoConverter *converter) {}
    virtual void converterDidPaused(VCVideoConverter *converter) {}
    virtual void converterDidResume(VCVideoConverter *converter) {}
};

class VCVideoConverter : public VCImageBufferProvider {
public:
    enum Status : int64_t {
        StatusReady = 1,
        StatusPaused = 2,
        StatusRunning = 4,
        StatusCanceled = 8,
        StatusFinished = 16,
        // The conversion ended without a file at the path: the output could not be opened,
        // nothing could be written, or the result could not be moved into place.
        StatusFailed = 32,
    };

    VCVideoConverter();
    ~VCVideoConverter() override;
    VCVideoConverter(const VCVideoConverter &) = delete;
    VCVideoConverter &operator=(const VCVideoConverter &) = delete;

    void updateConverterContent();
    void startConvertHelper();
    // Starts the conversion on a thread of its own and returns at once.
    void startConvert();
    // Blocks until the converter thread has ended (the delegate may still be told later).
    void waitUntilDone();

    virtual void converterDidFinished(VCVideoConverter *converter);
    virtual void converterDidPaused(VCVideoConverter *converter);
    virtual void converterDidResume(VCVideoConverter *converter);
    virtual void updateProgressDisplay() {}
    virtual void updateConverterViewStatus() {}
    void updateConverterStatus();
    void stopConvertHelper();
    void stopConvert();

    double progress() const;
    bool isRunning() const { return _statusType.load() == StatusRunning; }
    bool isExecuting() const { return _statusType.load() & StatusRunning; }
    bool isFinished() const { return _statusType.load() == StatusFinished; }
    bool isCanceled() const { return _statusType.load() == StatusCanceled; }
    bool isFailed() const { return _statusType.load() == StatusFailed; }
    // Why the conversion failed, in one line naming the cause; empty otherwise.
    QString errorString() const;
    bool isReady() const { return _statusType.load() & StatusReady; }
    bool isPaused() const { return _statusType.load() & StatusPaused; }
    void cancel();
    void pause();
    void resume();

    QString createTempFilePath() const;
    void startMovieOutput();
    void stopMovieOutput();
    void createImageContextPool();
    void destroyImageContextPool() {}
    bool isEncodingInSingleThread() const { return true; }

    // Provider call-backs (on the decoder's thread).
    bool answersMovieMediaEffectImage() const override { return true; }
    void movieMediaEffectImage(LMFFMovie *movie, const kv::Picture &image) override;
    void fillImageBufferWithBlock(const DrawBlock &block) override;
    void fillImageBufferWithCoveringBlock(const DrawBlock &block) override;
    void fillImageBufferWithCoveringBands(const BandedDrawBlock &block) override;

    void startConverting();
    // Draws the picture stretched over the context; no picture (or one less than a pixel
    // wide) draws black.
    void drawImage(const kv::Picture &image, kv::BitmapContext &context);

    // Reads one block of `frame` stereo frames and applies the fade gain; a block the decoder
    // cannot deliver is silence. False when the decoder delivered nothing.
    static bool readMovie(VCMovieDecoder *decoder, float *sample, int frame, int64_t hasRead, int64_t total,
                          int64_t fadeIn, int64_t fadeOut);
    // The fade gain of the block starting at frame hasRead (1 when no fade applies).
    static float fadeGain(int64_t hasRead, int64_t total, int64_t fadeIn, int64_t fadeOut);
    static void applyFadeGain(float *samples, size_t count, int64_t hasRead, int64_t total, int64_t fadeIn,
                              int64_t fadeOut);

    // --- properties ------------------------------------------------------------------------
    bool hasAudio() const { return _hasAudio.load(); }
    bool hasVideo() const { return _hasVideo.load(); }
    VCVideoConverterDelegate *delegate() const { return _delegate.load(); }
    void setDelegate(VCVideoConverterDelegate *delegate) { _delegate.store(delegate); }
    QList<std::shared_ptr<VCMovieSource>> movies() const;
    void setMovies(const QList<std::shared_ptr<VCMovieSource>> &movies);
    int64_t currentMovieIndex() const { return _currentMovieIndex.load(); }
    std::shared_ptr<LMFFMovieFileOutput> movieOutput() const;
    int64_t convert_frames() const { return _convert_frames.load(); }
    int64_t video_pts() const { return _video_pts.load(); }
    int64_t duration() const { return _duration.load(); }
    QString path() const;
    void setPath(const QString &path);
    int64_t statusType() const { return _statusType.load(); }
    double timeNeedUse() const { return _timeNeedUse; }
    VCImagePool *imagePool() const { return _imagePool.get(); }
    LMFFMovieFileOutputFormat movieOutputFormat() const;
    void setMovieOutputFormat(const LMFFMovieFileOutputFormat &format);

private:
    void fillImageBuffer(const BandedDrawBlock &block, bool covering);
    // Converts the row pairs of a drawn context that its drawer did not convert as it went.
    static void convertRemainingPairs(const kv::BitmapContext &context, AVFrame *frame, const std::vector<uchar> &pairsDone);
    // Records the first failure (logged) and makes every loop and waiting drawer give up.
    void fail(const QString &message);
    // Cancelled, or the output failed: nothing more is drawn or encoded.
    bool abandoned() const { return _statusType.load() == StatusCanceled || outputFailed_.load(); }

    std::atomic<bool> _hasAudio{false};
    std::atomic<bool> _hasVideo{false};
    std::atomic<VCVideoConverterDelegate *> _delegate{nullptr};
    QList<std::shared_ptr<VCMovieSource>> _movies;
    std::atomic<int64_t> _currentMovieIndex{0};
    std::shared_ptr<LMFFMovieFileOutput> _movieOutput;
    std::atomic<int64_t> _convert_frames{0};
    std::atomic<int64_t> _video_pts{0};
    std::atomic<int64_t> _duration{1};
    QString _path;
    std::atomic<int64_t> _statusType{StatusReady};
    double _timeNeedUse = 0;
    double _lastPercentCalculated = 0;
    double _lastCalculateTime = 0;
    std::unique_ptr<VCImagePool> _imagePool;
    // Each pool context's picture in the encoder's format, converted by the thread that drew
    // the context. Made with the pool, before any drawer can take a context, and unchanged
    // afterwards; a context without one (or not converted) is converted by the encoder's thread.
    struct ConvertedFrame {
        std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame{nullptr, nullptr};
        bool ready = false; // written by the context's drawer, read by the encoder after it
    };
    std::map<const kv::BitmapContext *, ConvertedFrame> convertedFrames_;
    LMFFMovieFileOutputFormat _movieOutputFormat{};

    mutable std::mutex propertyLock_;
    std::mutex estimateLock_;
    std::thread thread_;
    std::atomic<bool> outputFailed_{false};
    QString errorString_; // under propertyLock_
    // Cleared when the converter ends, so a queued end notice does not reach a dead converter.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

// The whole timeline presented to the video converter as one clip: its pictures are rendered
// on demand through the delegate on the frame thread, its sound is the export's joined audio
// file (or nothing). Both the item side and the decoder side of the converter's interface are
// this object.
#pragma once

#include "conversion/VCVideoConverter.h"

#include <atomic>
#include <memory>
#include <mutex>

class LMFFMovie;
class TimelineConverterDelegate;

class TimelineOutputMovie : public VCMovieSource,
                            public VCMovieDecoder,
                            public std::enable_shared_from_this<TimelineOutputMovie> {
public:
    TimelineOutputMovie() = default;
    ~TimelineOutputMovie() override;

    // --- VCMovieSource ---------------------------------------------------------------------
    std::shared_ptr<VCMovieDecoder> movieDecoder() override;
    int64_t trimStart() const override { return 0; }
    // The timeline's length in media time (microseconds, truncated).
    int64_t trimDuration() const override;
    int64_t fadeIn() const override { return 0; }
    int64_t fadeOut() const override { return 0; }
    bool hasAudio() const override;
    bool hasVideo() const override { return true; }
    void updateMovieWatermarkImageIfNeeded() override {}

    int64_t currentTime() const { return 0; }
    void movieMediaEffectImage(LMFFMovie *, const kv::Picture &) {}

    // --- VCMovieDecoder --------------------------------------------------------------------
    // These five go to the audio movie; without one they do nothing and the read answers false.
    void configOutputFormat(const LMFFAudioFormat &format) override;
    void setDisableVideo(bool disable) override;
    void setExportMovie(bool exportMovie) override;
    void setCurrentTime(int64_t time) override;
    bool readSample(float *sample, int frame) override;
    // The sound is the joined sound file, apart from the frame thread's pictures.
    bool readsSoundApartFromPictures() const override { return true; }
    // The audio movie's pending work, then every picture request handed to the frame thread.
    void flushOperation() override;
    // Far beyond any time asked for, so the converter never holds pictures back.
    int64_t currentVideoMediaMaxTime() override;
    // Queues the request on the frame thread and returns at once, whatever waitUntilDone says.
    // There the picture at that time is drawn over the whole of a context the provider hands
    // out, which then goes to the encoder.
    void decodeImageAtTime(int64_t time, VCImageBufferProvider *provider, bool waitUntilDone) override;

    // The delegate's picture at the time (seconds); null without a delegate.
    kv::Picture getVideoImageAtTime(double time);

    // --- properties ------------------------------------------------------------------------
    TimelineConverterDelegate *delegate() const { return _delegate.load(); }
    void setDelegate(TimelineConverterDelegate *delegate) { _delegate.store(delegate); }
    double duration() const { return _duration.load(); }
    void setDuration(double duration) { _duration.store(duration); }
    std::shared_ptr<LMFFMovie> audio() const;
    void setAudio(const std::shared_ptr<LMFFMovie> &audio);

private:
    std::atomic<TimelineConverterDelegate *> _delegate{nullptr};
    std::atomic<double> _duration{0};
    mutable std::mutex audioLock_;
    std::shared_ptr<LMFFMovie> _audio;
};

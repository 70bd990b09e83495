// The media engine's movie: medias placed on one time line, an optional subtitle media, a
// current time, and two outputs. Audio of every media covering the current time is mixed into
// the interchange format (32-bit float, interleaved stereo, 44100 Hz), either pulled by an
// exporting caller (readSample) or, for playback, pushed ahead of the sound device into the
// playback graph. Pictures are decoded for a time, passed through the picture pipeline (the
// movie's picture settings) and handed to an image provider. All decoding runs on the movie's
// own serial decode queue.
//
// Make movies with create(): queued operations hold the movie until they have run.
#pragma once

#include "media/LMFFCommon.h"
#include "media/LMFFEffectVideoStream.h"
#include "media/LMFFMedia.h"
#include "media/LMFFMovieLink.h"
#include "media/LMOutputAudioGraph.h"
#include "platform/picture/Picture.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LMFFMovie;
class LMFFMovieDecodeQueue;

// What an image provider may answer; each call-back is optional, and the movie asks whether the
// provider answers it before calling. All are called on the movie's decode queue (or on the
// caller's thread when it asks from that queue), in this order, once per decoded picture.
class MovieImageProvider {
public:
    virtual ~MovieImageProvider() = default;

    virtual bool answersMovieFormatSize() const { return false; }
    virtual bool answersMovieMediaImage() const { return false; }
    virtual bool answersMovieMediaEffectImage() const { return false; }

    // First: a buffer of at least `size` bytes for the converted picture (packed RGBA of the
    // given format), or none. The pictures handed on are then made from the buffer's content;
    // a shorter buffer is not used and the pictures are none.
    virtual LMMutableData movieFormatSize(LMFFMovie *movie, LMFFVideoFormat format, qsizetype size) { return nullptr; }
    // Second: the picture before effects (or none).
    virtual void movieMediaImage(LMFFMovie *movie, const kv::Picture &image) {}
    // Third: the picture after crop, flips, rotation, zoom, colour, effect, watermark and subtitles.
    virtual void movieMediaEffectImage(LMFFMovie *movie, const kv::Picture &image) {}
};

class LMFFMovie : public LMFFMovieLink,
                  public LMOutputAudioGraphDelegate,
                  public std::enable_shared_from_this<LMFFMovie> {
public:
    using MediaRef = std::shared_ptr<LMFFMedia>;
    using MediaFilter = std::function<bool(const LMFFMedia &)>;

    // Playback audio is produced in blocks of this many frames, when fewer are waiting.
    static constexpr int kAudioBlockFrames = 2048;

    // Prepares the codec library once per process (further calls do nothing).
    static void initialize();
    // A new, empty movie.
    static std::shared_ptr<LMFFMovie> create();

    LMFFMovie();
    ~LMFFMovie() override;
    LMFFMovie(const LMFFMovie &) = delete;
    LMFFMovie &operator=(const LMFFMovie &) = delete;

    // Drops medias, playback graph and subtitle.
    void close();

    float framerate() const;
    int videoBitrate() const;
    int audioBitrate() const;
    int64_t fileBitrate() const;
    // Microseconds: the end of the last media, 0 without medias.
    int64_t duration() const;
    // Microseconds: where the pictures (without video, the sound) that can actually be read
    // end; less than `duration` for a file cut short (LMFFMedia::readableDuration). Reads a
    // copy of each media's source: call it before decoding, not on the decode queue's time.
    int64_t readableDuration() const;

    // The time of the last seek plus the audio mixed since, less what still waits for the
    // sound device (microseconds, truncated).
    int64_t currentTime() const override;
    void forwardAudioDecodeTime(double frames);
    // Positions each media that covers the current time and was not current (every one when
    // `force`), and marks which medias are current.
    void updateCurrentMedias(bool force);
    void updateCurrentMedias() { updateCurrentMedias(false); }
    int64_t currentVideoMediaMaxTime() const;
    // The current time becomes `time` at once; the medias are repositioned on the decode queue.
    // A seek overtaken by a later one does nothing.
    void seek(int64_t time);
    void setCurrentTime(int64_t time) { seek(time); }
    // Waits until everything queued on the decode queue has run (not from the queue itself).
    void flushOperation();
    bool forward() { return true; }

    QStringList audioStreams() const;
    QStringList subtitleStreams() const;
    LMIndexSet selectAudioStreams() const;
    void setSelectAudioStreams(const LMIndexSet &streams);
    LMIndexSet selectSubtitleStreams() const;
    void setSelectSubtitleStreams(const LMIndexSet &streams);

    bool hasAudio() const;
    bool hasVideo() const;
    bool hasSubtitle() const;

    static QList<MediaRef> mediasFilter(const QList<MediaRef> &medias, const MediaFilter &filter);
    QList<MediaRef> filterMedias(const MediaFilter &filter) const;
    QList<MediaRef> audios() const;
    QList<MediaRef> videos() const;
    // The pipeline's media.
    MediaRef videoMedia() const;
    // The first current media with video.
    MediaRef currentVideoMedia() const;
    // The first media with video whose span [position, position + duration) holds the time.
    MediaRef videoMediaAtTime(int64_t time) const;

    // Takes the medias (their positions set), opens them and sets up the picture pipeline.
    void openMedias(const QList<MediaRef> &medias);
    // A subtitle file's media; true when it has a subtitle stream (and is now the subtitle).
    bool openSubtitle(const QString &path);

    LMFFAudioFormat defaultOutputFormat() const;
    // A movie always delivers the interchange format.
    void configOutputFormat(const LMFFAudioFormat &) {}
    void configVideoEffectStream();
    // Makes the playback graph (no device is opened before play()).
    void openAudioOutput();

    // Mixes `frame` interchange frames of every current media into `buffer` (times `volume`)
    // and advances the current time by them; always true.
    bool readSample(float *buffer, int frame);

    // Playback through the graph: the device is opened by play() and released by pause().
    void play();
    void pause();
    void stop();
    bool isPlay() const;
    // Only normal speed is rendered: another rate is refused (logged) and 1.0 kept.
    void setRate(float rate);
    float rate() const;
    double playVolume() const;
    void setPlayVolume(double volume);

    int64_t getMaxMediaDuration() const;
    void decodeAudioToAudioOutput();
    void decodeMoreAudioDataToAudioOutputHelper();
    // From the graph's render thread: queues a top-up on the decode queue.
    bool decodeMoreAudioDataToAudioOutput(LMOutputAudioGraph *graph) override;

    // `rect` scaled to fit inside `container`, centred.
    static QRectF scaleRect(const QRectF &rect, const QRectF &container);
    // The picture at the time fitted into the size (the picture's proportions), or a null image
    // when no video media covers the time.
    QImage thumbnailAtTime(int64_t time, const QSizeF &size);
    // Decodes the picture at the time and hands it to the provider. Without waiting the
    // provider must outlive the queued operation (flushOperation() before releasing it).
    void decodeImageAtTimeProviderWaitUntilDone(int64_t time, MovieImageProvider *provider, bool waitUntilDone);
    void decodeImageAtTimeProvider(int64_t time, MovieImageProvider *provider)
    {
        decodeImageAtTimeProviderWaitUntilDone(time, provider, true);
    }

    // Seeks that repositioned the medias (overtaken ones are not counted).
    int appliedSeekCount() const { return appliedSeekCount_.load(); }

    // --- properties ----------------------------------------------------------------------------
    QList<MediaRef> medias() const;
    void setMedias(const QList<MediaRef> &medias);
    MediaRef subtitle() const;
    void setSubtitle(const MediaRef &subtitle);
    bool disableVideo() const override { return _disableVideo.load(); }
    void setDisableVideo(bool disable) { _disableVideo.store(disable); }
    bool exportMovie() const override { return _exportMovie.load(); }
    void setExportMovie(bool exportMovie) { _exportMovie.store(exportMovie); }
    double volume() const { return _volume.load(); }
    void setVolume(double volume) { _volume.store(volume); }
    void *delegate() const { return _delegate.load(); }
    void setDelegate(void *delegate) { _delegate.store(delegate); }
    std::shared_ptr<LMFFEffectVideoStream> videoEffectStream() const { return _videoEffectStream; }
    std::shared_ptr<LMOutputAudioGraph> audioOutputGraph() const;
    LMFFMovieDecodeQueue *decodeQueue() const { return _decodeQueue.get(); }

    // --- picture settings (any thread; they apply from the next picture) -----------------------
    QSizeF videoSize() const;
    qint64 aspectType() const;
    void setAspectType(qint64 aspectType);
    QRectF cropRect() const;
    void setCropRect(const QRectF &rect);
    QString cropRectString() const;
    void setCropRectString(const QString &text);
    QSizeF outputVideoSize() const;
    QString outputVideoSizeString() const;
    // Whole pixels: the whole part of each side + 0.1.
    void setOutputVideoSize(const QSizeF &size);
    void setOutputVideoSizeString(const QString &text);
    bool hflip() const;
    void setHflip(bool hflip);
    bool vflip() const;
    void setVflip(bool vflip);
    float rotate() const;
    void setRotate(float rotate);
    float saturation() const;
    void setSaturation(float saturation);
    float brightness() const;
    void setBrightness(float brightness);
    float contrast() const;
    void setContrast(float contrast);
    float hue() const;
    void setHue(float hue);
    QString effectName() const;
    void setEffectName(const QString &name);
    kv::Picture watermark() const;
    void setWatermark(const kv::Picture &watermark);
    int zoomType() const;
    void setZoomType(int zoomType);
    QFont subtitleFont() const;
    void setSubtitleFont(const std::optional<QFont> &font);
    kv::Color subtitleColor() const;
    void setSubtitleColor(const std::optional<kv::Color> &color);
    float subtitlePosition() const;
    void setSubtitlePosition(float position);
    void updateSubtitle();

    // Key-value access to the stored picture settings (MovieEffectKeys): booleans, numbers
    // and strings; "effectName" is an invalid QVariant when none is set. Setting a key that
    // is not a setting, or a value of the wrong kind, changes nothing and returns false.
    QVariant valueForKey(const QString &key) const;
    bool setValueForKey(const QVariant &value, const QString &key);

private:
    struct MediaGuard;
    MediaGuard lockMedia(const MediaRef &media) const;
    std::shared_ptr<LMFFMovie> retainSelf();
    // Repositions the medias for seek `generation` unless that already happened or a later
    // seek overtook it.
    void applySeek(std::uint64_t generation);
    void applyPendingSeek();
    // Mixes without advancing the clock.
    void mixSamples(float *buffer, int frames);
    void decodeImageOperation(int64_t time, MovieImageProvider *provider);
    static kv::Picture subtitlePicture(const LMSubtitlePicture &subtitle);

    // Clock: seek point and frames mixed since, read and written together.
    mutable std::recursive_mutex timeMutex_;
    double decode_samples_ = 0;
    int64_t seek_point_ = 0;
    std::uint64_t seekGeneration_ = 0;
    std::uint64_t appliedSeekGeneration_ = 0;
    std::mutex seekApplyMutex_;
    std::atomic<int> appliedSeekCount_{0};

    std::atomic<int64_t> duration_{0};
    std::atomic<bool> _disableVideo{false};
    std::atomic<bool> _exportMovie{false};
    std::atomic<double> _volume{1.0};
    std::atomic<void *> _delegate{nullptr};

    // Medias, subtitle, their locks (one per media: a media is read by one thread at a time)
    // and the playback graph.
    mutable std::mutex mediasMutex_;
    QList<MediaRef> _medias;
    MediaRef _subtitle;
    mutable QHash<const LMFFMedia *, std::shared_ptr<std::recursive_mutex>> mediaLocks_;
    std::shared_ptr<LMOutputAudioGraph> _audioOutputGraph;
    std::atomic<double> playVolume_{1.0};

    std::shared_ptr<LMFFEffectVideoStream> _videoEffectStream;
    std::unique_ptr<LMFFMovieDecodeQueue> _decodeQueue;
};

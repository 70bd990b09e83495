// One media of a movie: a media source with the streams selected from it, placed at a position
// on the movie's time line. Reads packets and hands each to its stream object; seeks, finds the
// video frame for a time, reads subtitles and mixes its audio into the interchange format.
// Times given to a media are media-relative (movie time minus movie_position), in microseconds.
// A media is used from one thread at a time (its movie's decode queue, or an exporting caller).
#pragma once

#include "media/LMFFCommon.h"
#include "media/LMSubtitlePicture.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVSubtitle;
class LMFFMediaStream;
class LMFFMovieLink;
class LMMediaSource;

using LMIndexSet = std::optional<QSet<int>>;

class LMFFMedia {
public:
    LMFFMedia();
    ~LMFFMedia();
    LMFFMedia(const LMFFMedia &) = delete;
    LMFFMedia &operator=(const LMFFMedia &) = delete;

    // Same position, a copy of the source (its own demultiplexer), the same selections.
    std::shared_ptr<LMFFMedia> copy() const;

    bool beginContentAccess() { return true; }
    void endContentAccess() {}
    void discardContentIfPossible() {}
    bool isContentDiscarded() const { return false; }

    AVFormatContext *formatContext() const;
    bool isOpen() const;
    void open();
    void updateSelectStreams();
    int64_t start_time() const;

    QList<std::shared_ptr<LMFFMediaStream>> audios() const;
    QList<std::shared_ptr<LMFFMediaStream>> videos() const;
    QList<std::shared_ptr<LMFFMediaStream>> subtitles() const;
    QStringList audioNames() const;
    QStringList subtitleNames() const;
    std::shared_ptr<LMFFMediaStream> audioStream() const;
    std::shared_ptr<LMFFMediaStream> videoStream() const;
    std::shared_ptr<LMFFMediaStream> subtitleStream() const;
    bool hasAudio() const;
    bool hasVideo() const;
    bool hasSubtitle() const;
    // The format the decoder gives (the stored picture, before any display turn).
    LMFFVideoFormat videoFormat() const;
    // The clockwise turn that shows the video upright (0, 90, 180, 270), and the format as
    // shown: width and height swapped for a quarter turn.
    int displayRotation() const;
    LMFFVideoFormat displayVideoFormat() const;
    float framerate() const;
    int videoBitrate() const;
    int audioBitrate() const;
    int64_t fileBitrate() const;
    // The container's duration; for a media of sound alone in a lossy codec, the length of the
    // sound it decodes to (the encoder's priming and end padding left out: an MP3 states one
    // frame or more beyond its sound, and a loop of it repeats that late).
    int64_t duration() const;
    // How far into the media its pictures (else its sound) can actually be read, in
    // microseconds: `duration` for a whole file, less for one cut short (a copy broken off
    // before its end still states its full length). Read through a copy of the source, so this
    // media's position is untouched; costs a few seeks, and a read through the rest of a file
    // that turns out to be cut.
    int64_t readableDuration() const;

    void seek(int64_t time);
    QString subtitleStringAtTime(int64_t time);
    LMSubtitlePicture subtitleAtTime(int64_t time) const;
    // The video frame showing at the time (decoded, the decoder's pixel format), or null.
    AVFrame *videoFrameAtTime(int64_t time);
    void thumbnailAtTime(int64_t time, const std::function<void(AVFrame *)> &block);
    std::shared_ptr<LMFFMediaStream> mediaStreamForStreamIndex(int index);
    QString textsFromAVSubtitle(const AVSubtitle *) const { return {}; }
    bool forwardPacket(AVPacket *packet);
    bool forwardNextPacket();
    bool forwardStream(LMFFMediaStream *stream);
    bool forwardStreamForce(LMFFMediaStream *stream, bool) { return forwardStream(stream); }
    // Adds `frames` interchange frames (stereo float) of every enabled audio stream into buffer.
    bool readSample(float *buffer, int frames);

    // True once the input has ended (or failed) since the last seek.
    bool atEnd() const { return eof_; }

    LMFFMovieLink *movie() const { return _movie; }
    void setMovie(LMFFMovieLink *movie) { _movie = movie; }
    std::shared_ptr<LMMediaSource> source() const { return _source; }
    void setSource(const std::shared_ptr<LMMediaSource> &source) { _source = source; }
    QList<std::shared_ptr<LMFFMediaStream>> streams() const { return _streams; }
    LMIndexSet selectStreams() const { return _selectStreams; }
    void setSelectStreams(const LMIndexSet &streams) { _selectStreams = streams; }
    LMIndexSet selectAudios() const { return _selectAudios; }
    void setSelectAudios(const LMIndexSet &audios) { _selectAudios = audios; }
    LMIndexSet selectSubtitles() const { return _selectSubtitles; }
    void setSelectSubtitles(const LMIndexSet &subtitles) { _selectSubtitles = subtitles; }
    int64_t movie_position() const { return _movie_position; }
    void setMovie_position(int64_t position) { _movie_position = position; }
    int64_t last_pts() const { return _last_pts; }
    void setLast_pts(int64_t pts) { _last_pts = pts; }
    bool isCurrentSynced() const { return _isCurrentSynced; }
    void setIsCurrentSynced(bool synced) { _isCurrentSynced = synced; }

private:
    QList<std::shared_ptr<LMFFMediaStream>> enabledOfType(int type) const;
    // Seeks the demultiplexer backward to `demuxTarget` (microseconds); the first try of a seek
    // falls back as a seek always did, later tries to the first key picture after the time.
    bool seekDemuxer(int64_t demuxTarget, int64_t target, bool first);
    // Reads (and hands on) packets up to the first of the video stream: 1 when it is a key
    // picture shown no later than `target` (stream time base), 0 when not, -1 when none came.
    int readToFirstPicture(LMFFMediaStream *video, int64_t target);
    // Whether the picture for `target` (stream time base) is reached by a seek: it lies before
    // the picture shown, or further ahead than decoding on is worth.
    bool needsSeekForPicture(const LMFFMediaStream &stream, int64_t target) const;
    // The picture shown at media time `time`: decodes forward as far as needed, seeking first
    // when allowed and the time is behind or far ahead.
    AVFrame *readVideoTo(int64_t time, bool allowSeek);
    QString formatName() const;
    // From a seek to `time` (media time), decodes to the end of the input; where the last
    // picture that came out ends (media time, microseconds).
    int64_t lastPictureEndFrom(int64_t time);
    // Where the sound of a media without pictures ends (media time, microseconds): the end of
    // its last packet less the padding its encoder marked to be dropped, read through a copy of
    // the source. None for pictures, PCM and lossless sound, whose stated length is exact.
    std::optional<int64_t> decodedSoundLength() const;

    std::atomic<bool> _isCurrentSynced{false};
    LMFFMovieLink *_movie = nullptr;
    std::shared_ptr<LMMediaSource> _source;
    std::atomic<int64_t> _movie_position{0};
    int64_t _last_pts;
    QList<std::shared_ptr<LMFFMediaStream>> _streams;
    LMIndexSet _selectStreams;
    LMIndexSet _selectAudios;
    LMIndexSet _selectSubtitles;

    AVPacket *packet_ = nullptr;
    bool eof_ = false;
    bool readErrorLogged_ = false;
    std::vector<float> scratch_;
    std::optional<int64_t> soundLength_; // set on open for lossy sound without pictures
};

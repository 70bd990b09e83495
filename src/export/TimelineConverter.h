// Exports the edited timeline to one movie file, in two phases:
//  1. sound, on a thread of its own: every piece the delegate lists is re-encoded with its
//     trim, fades and gain by the music converter, and the pieces are joined at their
//     timeline times (with the silence resource at 0) into one audio file by the joiner
//     helper; past 20 waiting tracks the pieces so far are mixed into one file first, so no
//     joiner job holds more than 22 tracks;
//  2. pictures, started from the main thread: a video converter encodes the timeline as one
//     clip (TimelineOutputMovie), whose pictures the delegate renders on the frame thread and
//     whose sound is the joined file, into a temporary file moved to the destination at the end.
// The owner keeps the converter (as a shared_ptr) until the export has ended and polls
// progress() and isConvertFinished(); a failed export ends with isFailed() and errorString(),
// never with a silent or missing movie reported as success. Cancelling in any phase leaves
// no destination file and no temporary folders.
#pragma once

#include "export/TimelineConverterDelegate.h"
#include "conversion/VCVideoConverter.h"
#include "media/LMFFCommon.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class MovieHelperTask;
class MusicConverter;
class TimelineOutputMovie;
class VideoJoiner;

class TimelineConverter : public TimelineConverterDelegate,
                          public VCVideoConverterDelegate,
                          public std::enable_shared_from_this<TimelineConverter> {
public:
    TimelineConverter();
    ~TimelineConverter() override;
    TimelineConverter(const TimelineConverter &) = delete;
    TimelineConverter &operator=(const TimelineConverter &) = delete;

    // Forwarded to the delegate (0, a null picture, an empty list without one).
    double videoDuration() override;
    kv::Picture getVideoImageAtTime(double time) override;
    QList<std::shared_ptr<TimelineOutputMusicItem>> getMusicItemArrays() override;

    // Progress of the piece being encoded, in seconds of its sound.
    float currentAudioProgress() const;
    // Share of the sound phase done, 0 to 1.
    double audioProgress() const;
    // The whole export, 0 to 1: a tenth for the sound, the rest for the pictures; 1.0 whenever
    // no export runs. Never goes down during an export.
    double progress() const;

    // True when no export runs (also before the first one).
    bool isConvertFinished() const;
    bool isCanceled() const { return isCancel_.load(); }
    // The last export ended without a movie at its destination for another reason than a
    // cancel; errorString() says why in one line.
    bool isFailed() const { return failed_.load(); }
    QString errorString() const;

    // Stops the export in whatever phase it is (a running joiner is killed); after the end it
    // changes nothing. Any thread.
    void cancel();

    // Adds the file as a track of the joiner at that timeline time (seconds), rate 1.0.
    void addAudio(const QString &path, VideoJoiner &joiner, double start);
    void addMovie(const QString &path, VideoJoiner &joiner, double start);
    // Runs the joiner helper with "rater" from source to destination and waits for it; true
    // when the destination was written.
    bool changeMovie(const QString &source, const QString &destination, float rate);
    // Adds the silence resource at 0.0 s and writes the joiner's file at its path, waiting for
    // the helper. False (logged) when the helper failed or was cancelled.
    bool joinerExportToFile(VideoJoiner &joiner);
    // The sound phase: encodes and joins every piece into the file at path. False when it
    // failed (see errorString()) or was cancelled.
    // Encodes one piece of music into a new temporary file: its path, or empty after a failure
    // (reported) or a cancel.
    QString encodeMusicPiece(const TimelineOutputMusicItem &item, MusicConverter &music);
    bool extractAudioFromTimeline(const QString &path);
    // Starts an export to the path and returns at once; main thread. False (with
    // errorString()) when it cannot start: another export runs, no delegate, an empty
    // timeline, or a file already lies at the path. The converter must be owned by a
    // shared_ptr.
    bool exportToFile(const QString &path);

    // The video converter's end (main thread): records a failure, drops the workers and
    // removes the temporary folders.
    void converterDidFinished(VCVideoConverter *converter) override;

    // Removes the temporary folders of the joined sound and of the pieces.
    static void clearTempResource();

    // The track count of every joiner job of the last export, in the order they ran.
    QList<int> joinerTrackCounts() const;

    // --- properties ------------------------------------------------------------------------
    TimelineConverterDelegate *delegate() const { return _delegate.load(); }
    void setDelegate(TimelineConverterDelegate *delegate) { _delegate.store(delegate); }
    LMFFMovieFileOutputFormat format() const;
    void setFormat(const LMFFMovieFileOutputFormat &format);
    std::shared_ptr<MusicConverter> musicConverter() const;
    void setMusicConverter(const std::shared_ptr<MusicConverter> &converter);
    std::shared_ptr<VCVideoConverter> videoConverter() const;
    void setVideoConverter(const std::shared_ptr<VCVideoConverter> &converter);
    std::shared_ptr<VideoJoiner> audioJoiner() const;
    void setAudioJoiner(const std::shared_ptr<VideoJoiner> &joiner);
    std::shared_ptr<MovieHelperTask> audioRateTask() const;
    void setAudioRateTask(const std::shared_ptr<MovieHelperTask> &task);

private:
    void runAudioPhase(const QString &audioPath, const std::shared_ptr<TimelineOutputMovie> &movie,
                       const std::shared_ptr<VCVideoConverter> &converter);
    // Records the first failure of the export (logged); always false.
    bool fail(const QString &message);

    // Progress fields, read and written together under progressLock_.
    mutable std::mutex progressLock_;
    double allAudioTime = 0;
    double convertedAudioTime = 0;
    double convertingAudioTime = 0;
    mutable double lastProgress_ = 0;

    std::atomic<bool> needChangeRate_{false};
    std::atomic<int> changingRateState_{0};
    std::atomic<double> videoGenerateProgress{0};
    std::atomic<bool> hasVideo{false};
    std::atomic<bool> hasAudio{false};
    std::atomic<bool> isCancel_{false};
    std::atomic<bool> failed_{false};
    std::atomic<TimelineConverterDelegate *> _delegate{nullptr};

    // Guards the objects below, the running joiner job and the error text.
    mutable std::mutex propertyLock_;
    std::shared_ptr<MusicConverter> _musicConverter;
    std::shared_ptr<VCVideoConverter> _videoConverter;
    std::shared_ptr<VideoJoiner> _audioJoiner;
    std::shared_ptr<MovieHelperTask> _audioRateTask;
    LMFFMovieFileOutputFormat _format;
    VideoJoiner *runningJoiner_ = nullptr;
    QString destination_;
    QString errorString_;
    QList<int> joinerTrackCounts_;
};

// Re-encodes one stretch of a movie's sound into an audio file: the range between a left and
// a right trim time, with a fade-in at its start, a fade-out at its end and the movie's own
// volume, followed by optional silence. Runs synchronously on the caller's thread; cancel()
// and progress() may be called from other threads.
#pragma once

#include "media/LMFFCommon.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class LMFFMovie;

class MusicConverter {
public:
    MusicConverter();

    // The engine's default output format with AAC at 192 kbit/s, 44100 Hz stereo.
    static LMFFMovieFileOutputFormat defaultFormat();

    double progress() const { return progress_.load(); }
    // The running conversion stops before its next block and writes nothing at the path.
    void cancel() { cancel_.store(true); }

    // Converts [leftTrimTime, rightTrimTime) (seconds) of the movie's sound to exportPath.
    // The file is written under a temporary name beside the path and moved there at the end,
    // so a cancelled or failed conversion leaves the path as it was. True when the file was
    // written; a failed write stops at once and errorString() names the cause.
    bool startConverterMusic(const std::shared_ptr<LMFFMovie> &movie, float leftTrimTime, float rightTrimTime,
                             float fadeInTime, float fadeOutTime, const QString &exportPath);

    // Reads one block of `frame` stereo frames into `sample` and applies the fade gain. A
    // block the movie cannot deliver is silence.
    static bool readMovie(LMFFMovie *movie, float *sample, int frame, int64_t hasRead, int64_t total, int64_t fadeIn,
                          int64_t fadeOut);

    // Why the last conversion failed, in one line; empty after a success or a cancel.
    QString errorString() const;

    void *delegate() const { return _delegate; }
    void setDelegate(void *delegate) { _delegate = delegate; }
    LMFFMovieFileOutputFormat movieFormat() const;
    void setMovieFormat(const LMFFMovieFileOutputFormat &format);
    double gap() const { return _gap; }
    void setGap(double gap) { _gap = gap; }
    double convertingTime() const { return _convertingTime.load(); }
    void setConvertingTime(double time) { _convertingTime.store(time); }

private:
    std::atomic<double> progress_{0};
    std::atomic<bool> cancel_{false};
    void *_delegate = nullptr;
    double _gap = 0;
    std::atomic<double> _convertingTime{0};
    mutable std::mutex formatLock_;
    LMFFMovieFileOutputFormat _movieFormat;
    QString errorString_; // under formatLock_
    bool fail(const QString &message);
};

/*
 * Turns a requested time into a frame of the open movie. Each request is clamped to the clip,
 * converted to media time, compared with the previous request to decide on a seek, and then
 * decoded, all under one mutex. Installing a movie resets the position, the remembered frame and
 * the report together. Without a movie a request gives an empty picture.
 */
#include "timeline/model/VideoDecoding.h"

#include "media/LMFFCommon.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

QString ClipReadReport::message() const
{
    const QString name = QFileInfo(path).fileName();
    if (refused())
        return QStringLiteral("%1: %2").arg(name, refusal);
    if (partial())
        return QStringLiteral("%1: only %2 s of %3 s could be read")
            .arg(name, QString::number(readable, 'f', 2), QString::number(length, 'f', 1));
    return {};
}

double VideoDecoding::clampedRequestTime(double time, double length)
{
    // Infinity also lands here, so it gives the start of the clip and not its end.
    if (!std::isfinite(time) || time < 0)
        return 0;
    return std::min(time, std::max(0.0, length));
}

int64_t VideoDecoding::mediaTimeFor(double time)
{
    // With the time base in microseconds, 0.1 s becomes 100000 + 500 = 100500.
    return std::llround(time * double(lm_default_time_base())) + kFrameStartTolerance;
}

float VideoDecoding::loadVideoFromPath(const QString &path)
{
    const std::shared_ptr<MovieSource> movie = movieWithPath(path);
    if (!movie || !movie->hasVideo())
        return -1;
    return float(movie->durationSeconds());
}

void VideoDecoding::loadMovieFromPath(const QString &path)
{
    ClipReadReport report;
    std::shared_ptr<MovieSource> movie = movieWithPath(path, &report);
    // Must come before the report is stored, because setMovie() clears it. It also takes the mutex
    // itself, so it cannot be called with the lock held.
    setMovie(std::move(movie));
    std::lock_guard<std::mutex> lock(mutex_);
    report_ = report;
}

ClipReadReport VideoDecoding::readReport() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return report_;
}

void VideoDecoding::setMovie(std::shared_ptr<MovieSource> movie)
{
    std::lock_guard<std::mutex> lock(mutex_);
    _video = std::move(movie);
    _videoFrameImage = kv::Picture();
    report_ = ClipReadReport();
    if (_video)
        _video->setCurrentTime(0);
    // Matches the movie's position after the rewind: a first request at 0.5 s is a step of 0.5 and
    // needs no seek. The seek count carries on across movies.
    _lastImageTime = 0;
}

bool VideoDecoding::hasMovie() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return _video != nullptr;
}

float VideoDecoding::videoLength() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return _video ? float(_video->durationSeconds()) : 0.0f;
}

kv::Picture VideoDecoding::getSourceImageForTime(double time)
{
    // One whole request at a time: the clamp, the seek decision and the decode belong together.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!_video)
        return kv::Picture();
    const double length = _video->durationSeconds();
    const double t = clampedRequestTime(time, length);
    const double step = t - _lastImageTime;
    // Inside the clip: its end asks for the last frame, which the movie still holds current
    // after a seek there (a clip cut short ends before its damaged last frame).
    const int64_t end = std::max<int64_t>(0, std::llround(length * double(lm_default_time_base())) - 1);
    // On a 3 s clip the last usable time is 2999999. A request at 3 s would ask for 3000500 and is
    // cut back to that.
    const int64_t mediaTime = std::min(mediaTimeFor(t), end);
    // After a request at 2.0 s, one at 2.04 s decodes onward, while 1.9 s or 3.0 s seeks.
    // Repeating the same time is a step of 0 and does not seek.
    if (step < 0 || step >= 1) {
        _video->setCurrentTime(mediaTime);
        ++seekCount_;
    }
    // Updated before decoding, so the next step is measured from this request even when no picture
    // comes back.
    _lastImageTime = t;
    _videoFrameImage = _video->decodeImageAtTime(mediaTime);
    return _videoFrameImage;
}

kv::Picture VideoDecoding::getPreviewImageForTime(double time)
{
    // Shares the position with the other requests, so a preview elsewhere in the clip can make the
    // next one seek.
    return getSourceImageForTime(time);
}

double VideoDecoding::lastImageTime() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return _lastImageTime;
}

int VideoDecoding::seekCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return seekCount_;
}

kv::Picture VideoDecoding::videoFrameImage() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return _videoFrameImage;
}

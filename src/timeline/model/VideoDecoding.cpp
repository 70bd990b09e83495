#include "timeline/model/VideoDecoding.h"

#include "media/LMFFCommon.h"

#include <cmath>

float VideoDecoding::clampedRequestTime(float time, float length)
{
    double t = std::isfinite(time) ? double(time) : 0.0;
    if (t >= double(length) - 0.1)
        t = double(length) - 0.3;
    // A clip shorter than 0.3 s (or a time before the start) is asked for its first frame.
    if (t < 0)
        t = 0;
    return float(t);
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
    setMovie(movieWithPath(path));
}

void VideoDecoding::setMovie(std::shared_ptr<MovieSource> movie)
{
    std::lock_guard<std::mutex> lock(mutex_);
    _video = std::move(movie);
    _videoFrameImage = kv::Picture();
    if (_video)
        _video->setCurrentTime(0);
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

kv::Picture VideoDecoding::getSourceImageForTime(float time)
{
    // One whole request at a time: the clamp, the seek decision and the decode belong together.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!_video)
        return kv::Picture();
    const float length = float(_video->durationSeconds());
    const float t = clampedRequestTime(time, length);
    const double step = double(t) - double(_lastImageTime);
    const auto mediaTime = int64_t(t * float(lm_default_time_base()));
    if (step < 0 || step >= 1) {
        _video->setCurrentTime(mediaTime);
        ++seekCount_;
    }
    _lastImageTime = t;
    _videoFrameImage = _video->decodeImageAtTime(mediaTime);
    return _videoFrameImage;
}

kv::Picture VideoDecoding::getPreviewImageForTime(float time)
{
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

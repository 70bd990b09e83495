// The clip decoder of a video-clip record: the frame of a clip at a time, decoded on demand by
// the media engine's movie. Near the end a request is pulled back to 0.3 s before the end (never
// before 0), and the movie is only told to seek on a jump back or one of 1 s or more forward,
// so playing and exporting run through a clip without seeking. One request is served at a time.
#pragma once

#include "platform/picture/Picture.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

class VideoDecoding
{
public:
    // What the decoder drives (the movie opened on the clip, in export mode).
    class MovieSource
    {
    public:
        virtual ~MovieSource() = default;
        // Length in seconds.
        virtual double durationSeconds() const = 0;
        virtual bool hasVideo() const = 0;
        // Positions the movie (media time, microseconds).
        virtual void setCurrentTime(int64_t time) = 0;
        // The picture at the time, decoded forward from where the movie stands; none on failure.
        virtual kv::Picture decodeImageAtTime(int64_t time) = 0;
    };

    VideoDecoding() = default; // an empty decoder; loadMovieFromPath must follow

    // The movie of a usable clip file; null for "vob" files, protected files and files with
    // neither audio nor video.
    static std::shared_ptr<MovieSource> movieWithPath(const QString &path);
    // The clip length in seconds when the file has a movie with video; -1 otherwise.
    static float loadVideoFromPath(const QString &path);

    // Opens the clip, positioned at 0.
    void loadMovieFromPath(const QString &path);
    // Uses an already opened movie (positioned at 0).
    void setMovie(std::shared_ptr<MovieSource> movie);
    bool hasMovie() const;

    float videoLength() const;
    kv::Picture getSourceImageForTime(float time);
    kv::Picture getPreviewImageForTime(float time);

    // The time the next request is measured from (seconds).
    double lastImageTime() const;
    // How many times the movie was told to seek (for the player's statistics and tests).
    int seekCount() const;
    // The last decoded frame.
    kv::Picture videoFrameImage() const;

    bool isShowBigImage() const { return isShowBigImage_; }
    void setIsShowBigImage(bool show) { isShowBigImage_ = show; }

    // Where a request for `time` is served on a clip of `length` seconds: no later than 0.3 s
    // before the end once within 0.1 s of it, and never before 0.
    static float clampedRequestTime(float time, float length);

private:
    mutable std::mutex mutex_;
    bool isShowBigImage_ = false;
    float _lastImageTime = 0;
    std::shared_ptr<MovieSource> _video;
    kv::Picture _videoFrameImage;
    int seekCount_ = 0;
};

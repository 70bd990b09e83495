// The clip decoder of a video-clip record: the frame of a clip at a time, decoded on demand by
// the media engine's movie. A request gets the frame whose time span holds the time (a time at
// or past the end gets the last frame, one before the start the first), and the movie is only
// told to seek on a jump back or one of 1 s or more forward, so playing and exporting run
// through a clip without seeking. One request is served at a time.
//
// Opening reports what was wrong with the file: a clip that gives no picture is refused with a
// reason; one cut short is kept, as long as the part that can be read, with a warning.
#pragma once

#include "platform/picture/Picture.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

// What opening a clip found wrong with its file, for the caller to show: why the file was
// refused, or how much of a file cut short can be read.
struct ClipReadReport {
    QString path;
    QString refusal;    // why the file gives no clip; empty when it gives one
    double readable = 0; // seconds that can be read, when less than `length`
    double length = 0;   // seconds the file states
    bool refused() const { return !refusal.isEmpty(); }
    bool partial() const { return !refused() && readable < length; }
    // "clip.mp4: only 0.27 s of 3.0 s could be read", "clip.mp4: <reason>", or empty when the
    // whole clip can be read.
    QString message() const;
};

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

    // The movie of a usable clip file; null for "vob" files, protected files, files with
    // neither audio nor video and clips none of whose pictures can be decoded. A file cut short
    // gives a movie as long as its readable part. `report` (optional) says what was wrong.
    static std::shared_ptr<MovieSource> movieWithPath(const QString &path, ClipReadReport *report = nullptr);
    // The clip length in seconds when the file has a movie with video; -1 otherwise.
    static float loadVideoFromPath(const QString &path);

    // Opens the clip, positioned at 0; readReport() then tells what was wrong with the file.
    void loadMovieFromPath(const QString &path);
    ClipReadReport readReport() const;
    // Uses an already opened movie (positioned at 0).
    void setMovie(std::shared_ptr<MovieSource> movie);
    bool hasMovie() const;

    float videoLength() const;
    // The frame at the time (seconds; kept in double precision, so late frames of a long clip
    // are told apart).
    kv::Picture getSourceImageForTime(double time);
    kv::Picture getPreviewImageForTime(double time);

    // The time the next request is measured from (seconds).
    double lastImageTime() const;
    // How many times the movie was told to seek (for the player's statistics and tests).
    int seekCount() const;
    // The last decoded frame.
    kv::Picture videoFrameImage() const;

    bool isShowBigImage() const { return isShowBigImage_; }
    void setIsShowBigImage(bool show) { isShowBigImage_ = show; }

    // Where a request for `time` is served on a clip of `length` seconds: within [0, length]
    // (the end gives the last frame).
    static double clampedRequestTime(double time, double length);
    // The media time (microseconds) asked of the movie for a request time: a hair later than
    // the time, so that an output time on a frame's start (as every one is when the rates
    // match), passed through single-precision timeline arithmetic, still gets that frame and
    // not the one before.
    static int64_t mediaTimeFor(double time);
    static constexpr int64_t kFrameStartTolerance = 500; // microseconds

private:
    mutable std::mutex mutex_;
    bool isShowBigImage_ = false;
    double _lastImageTime = 0;
    ClipReadReport report_;
    std::shared_ptr<MovieSource> _video;
    kv::Picture _videoFrameImage;
    int seekCount_ = 0;
};

// Recording a rectangle of the screen, with the cursor drawn in, into a movie through a movie
// generator. A capture loop on a thread of its own takes a frame whenever a frame period has
// passed, draws it into an image buffer of the generator and hands it to a serial queue that
// appends it with the real time measured since the previous frame, so the movie plays at the
// speed things happened even when capture is irregular.
//
// Rectangles are in screen coordinates with the origin at the bottom left of the screen (y up);
// the X server's own coordinates (y down) are converted once, with the screen's height.
//
// Calling order: startScreenRecord; any pauseRecord/resumeRecord; stopScreenRecord, which blocks
// until the loop has ended, every captured frame is appended and the movie is finished.
// Start, pause, resume and stop come from one thread; the delegate is called on the capture
// thread. The paused time is left out of the movie.
#pragma once

#include "capture/CaptureOperationQueue.h"
#include "capture/GeneralMovieGenerator.h"

#include <QRectF>
#include <QTransform>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class XcbDisplay;
struct SwsContext;

class ScreenRecorderDelegate {
public:
    virtual ~ScreenRecorderDelegate() = default;
    // Draws the cursor into a frame in place of the built-in drawing (the context's transform
    // maps screen coordinates into the frame). Answer false to leave it to the recorder.
    virtual bool drawCursorInContext(kv::BitmapContext *context)
    {
        (void)context;
        return false;
    }
    // The window choice of a single-window recorder has ended; true for start.
    virtual void chooseWindowComplete(bool start) { (void)start; }
};

class GerneralScreenRecorder {
public:
    // Appends may wait in the queue up to this many before capture waits for them.
    static constexpr int kMaxQueuedFrames = 11;
    static constexpr int kMinFramerate = 5;

    struct Statistics {
        int64_t frames = 0;    // frames captured
        int64_t queueFull = 0; // passes that waited because encoding fell behind
        double captureCpuMs = 0; // CPU time of the capture thread (grab, draw), after stop
    };

    GerneralScreenRecorder();
    virtual ~GerneralScreenRecorder();

    // Starts recording rect (scaled by `scale` into the movie's picture, sides made even) into
    // the path, whose extra extension chooses engine and codec (GeneralMovieGenerator). False,
    // and nothing runs, when the X display or the movie cannot be opened.
    virtual bool startScreenRecord(const QString &path, QRectF rect, float scale);
    void pauseRecord();
    void resumeRecord();
    // False when the movie could not be written whole.
    bool stopScreenRecord();
    bool isStart() const;
    bool isPause() const;

    // Draws the crop rect of the screen into the context, scaled to fill it (unscaled when the
    // rect is empty), then the cursor. Runs on the capture thread.
    virtual bool generateImageInContext(kv::BitmapContext *context, QRectF cropRect);
    void drawCursorInContext(kv::BitmapContext *context);
    // A buffer of the generator holding the current frame; null when the generator gave none.
    ImageBuffer nextImageBuffer();
    void appendPixelBufferToQueue(const ImageBuffer &buffer, int64_t nanoseconds);

    ScreenRecorderDelegate *delegate() const { return _delegate.load(); }
    void setDelegate(ScreenRecorderDelegate *delegate) { _delegate.store(delegate); }
    QRectF cropRect() const;
    void setCropRect(QRectF rect);
    int framerate() const { return _framerate.load(); }
    void setFramerate(int framerate) { _framerate.store(framerate); }
    bool recrodCursor() const { return _recrodCursor.load(); }
    void setRecrodCursor(bool on) { _recrodCursor.store(on); }
    GeneralMovieGenerator *generator() const { return _generator.get(); }
    Statistics statistics() const;
    // The screen's size in pixels while recording (the display opened at start).
    QSize screenSize() const;

protected:
    // The display of the running recording (capture thread only after start).
    XcbDisplay *display() const { return display_.get(); }
    // Draws `image`, the screen's pixels of `grabbed` (server coordinates), into the context
    // under its current transform, which maps y-up screen coordinates into the frame.
    void drawScreenImage(kv::BitmapContext *context, const QImage &image, const QRect &grabbed);
    // y-up screen rectangle <-> the server's y-down rectangle.
    QRectF flipped(const QRectF &rect) const;

private:
    void generateImageOperationFunction();
    static int64_t clockNow();

    std::atomic<bool> _recrodCursor{true};
    std::atomic<int> _framerate{30};
    std::atomic<ScreenRecorderDelegate *> _delegate{nullptr};
    std::unique_ptr<GeneralMovieGenerator> _generator;
    std::unique_ptr<CaptureOperationQueue> _queue;
    std::unique_ptr<XcbDisplay> display_;
    std::thread _generateImageOperation;
    std::atomic<bool> cancelled_{false};
    // Written by resumeRecord, taken by the loop, which alone owns lastTime.
    std::atomic<int64_t> resumedAt_{-1};
    int64_t lastTime = 0;
    mutable std::mutex cropLock_;
    QRectF _cropRect;
    std::atomic<int64_t> frames_{0};
    std::atomic<int64_t> queueFull_{0};
    std::atomic<double> captureCpuMs_{0};
    bool generatorStarted_ = false;
    SwsContext *scaler_ = nullptr; // scaled frames; the capture thread's
};

class ScreenRecorder {
public:
    ScreenRecorder();
    virtual ~ScreenRecorder();

    GerneralScreenRecorder *screenRecorder() const { return _screenRecorderInternal.get(); }
    ScreenRecorderDelegate *delegate() const { return _screenRecorderInternal->delegate(); }
    void setDelegate(ScreenRecorderDelegate *delegate) { _screenRecorderInternal->setDelegate(delegate); }
    int framerate() const { return _screenRecorderInternal->framerate(); }
    void setFramerate(int framerate) { _screenRecorderInternal->setFramerate(framerate); }
    bool recrodCursor() const { return _screenRecorderInternal->recrodCursor(); }
    void setRecrodCursor(bool on) { _screenRecorderInternal->setRecrodCursor(on); }

    bool startWithOutputPath(const QString &path, QRectF rect, float scaling)
    {
        return _screenRecorderInternal->startScreenRecord(path, rect, scaling);
    }
    // Resumes a paused recording; a recording begins only with startWithOutputPath.
    void start();
    bool stop() { return _screenRecorderInternal->stopScreenRecord(); }
    void pause() { _screenRecorderInternal->pauseRecord(); }
    bool isStart() const { return _screenRecorderInternal->isStart(); }
    bool isPause() const { return _screenRecorderInternal->isPause(); }

protected:
    explicit ScreenRecorder(std::unique_ptr<GerneralScreenRecorder> internal);

private:
    std::unique_ptr<GerneralScreenRecorder> _screenRecorderInternal;
};

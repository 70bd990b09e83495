// The camera recorder's working object, in the camera helper process: a capture session that
// reads a camera (V4L2 through libavdevice, asking for 640 x 480) on a thread of its own and,
// while a file recording runs and is not paused, writes its pictures into an H.264 movie. The
// movie's frames follow each other at the camera's frame rate, so a pause leaves no gap.
//
// Order: configVideoDevice; start (the session runs); setOutputPath (the file recording
// begins; given before start, it begins when the session does); pause and start (resume);
// stop (the file is finished, then the session stops). stop waits for the finish at most
// kFinishTimeoutMs. One thread calls these operations.
//
// While the session runs, every picture is also handed, as an RGB image, to the preview sink
// when one is set; the sink is called on the capture thread.
#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct AVFrame;

struct CameraDevice {
    QString localizedName;
    QString uniqueID;
    QString inputFormat; // libavdevice input ("video4linux2", "lavfi")
    QString url;         // what that input opens
};

// Where the session's pictures go for the live preview. Called on the capture thread, with the
// recorder's lock held: presentFrame must only take the picture and return.
class CameraPreviewSink {
public:
    virtual ~CameraPreviewSink() = default;
    virtual void presentFrame(const QImage &picture) = 0;
};

class VideoRecorderInternal {
public:
    static constexpr int kFinishTimeoutMs = 10000;

    VideoRecorderInternal();
    ~VideoRecorderInternal();
    VideoRecorderInternal(const VideoRecorderInternal &) = delete;
    VideoRecorderInternal &operator=(const VideoRecorderInternal &) = delete;

    // The V4L2 cameras, then the test source when the environment names one.
    static QList<CameraDevice> videoInputDevices();
    // Chooses the camera for the next start (null: none).
    void configVideoDevice(const CameraDevice *device);

    QString outputPath() const;
    // Replaces any file at the path with the recording; false when it cannot be made.
    bool setOutputPath(const QString &path);
    // Resumes a paused recording, otherwise starts the session. False when the camera cannot
    // be opened (the session does not run).
    bool start();
    // Finishes the file (false when it could not be written whole or in time), then stops.
    bool stop();
    void pause();
    bool isStart() const;
    bool isPause() const;
    // Pictures written into the current or last file.
    int64_t framesWritten() const;
    // The preview's sink (null: none). Once this returns, the old sink is no longer called.
    void setPreviewSink(CameraPreviewSink *sink);

private:
    struct Session;
    void run(Session *session);
    void present(Session *session, const AVFrame *frame);
    // How many times the picture that just came goes into the movie, `recorded` seconds into it.
    static int copiesDue(Session *session, double recorded);

    std::unique_ptr<CameraDevice> device_;
    std::unique_ptr<Session> session_;
    std::thread thread_;
    mutable std::mutex lock_;
    std::condition_variable finished_;
    struct Shared {
        QString outputPath;       // the requested file, empty for none
        bool recording = false;   // the session writes pictures into outputPath
        bool paused = false;
        bool fileRecordingCompleted = true;
        bool fileWritten = false; // the last finish wrote the file whole
        bool stopping = false;
        int64_t frames = 0;
        // The recording's clock: the seconds written before the last pause, and when writing
        // began again. The movie follows it, so it is as long as the recording was.
        double recordedBefore = 0;
        std::chrono::steady_clock::time_point writingSince;
        CameraPreviewSink *previewSink = nullptr; // kept across stops
    } shared_;
};

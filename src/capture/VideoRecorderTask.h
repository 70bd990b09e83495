// The application's side of the camera recorder. The recorder runs in the helper program
// "CameraRecorderTask" (found as every helper is, kv::helperPath); VideoRecorderTask starts it
// with one end of a socket pair and answers a VideoRecorder that forwards every operation to
// the helper over that connection (camerachannel's closed set of messages) and waits for the
// answer with a timeout.
//
// The helper also sends notices of its own (the preview window has moved). A notice that comes
// while a request waits for its reply is kept and delivered right after the reply has been read,
// so a delegate that calls the recorder again never takes another request's reply. Notices that
// come while nothing waits are read by a socket notifier on the application's end: the
// application runs a Qt event loop anyway, and a notifier delivers them without the caller
// having to remember to poll (a thread without an event loop gets them with its next request).
//
// A helper that dies, stops answering or sends what is not a valid reply or notice is ended and
// reaped (no zombie is left); its recorder then answers false, none or an empty list. The helper
// ends by itself at the connection's end of file and when the application dies. Used from one
// thread, the one that made the task.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <memory>

class QProcess;
class QSocketNotifier;
class VideoRecorder;
class VideoRecorderTask;

// What a recorder tells its owner. Not owned by the recorder.
class VideoRecorderDelegate {
public:
    virtual ~VideoRecorderDelegate() = default;
    // The preview window has moved (by the application or from outside).
    virtual void recorderCaptureWindowDidMove(VideoRecorder *recorder) { (void)recorder; }
};

// Answers of a recorder over the connection; created by VideoRecorderTask.
class VideoRecorder {
public:
    // Camera entries: "localizedName" and "uniqueID".
    QList<QVariantMap> videoInputDevices();
    // Chooses the camera whose "uniqueID" matches; false (nothing changes) when none does.
    bool configVideoDevice(const QVariantMap &entry);
    QString outputPath();
    bool setOutputPath(const QString &path);
    bool start();
    // Finishes the file and stops; false when the movie could not be written whole.
    bool stop();
    bool pause();
    bool isStart();
    bool isPause();

    // The live preview: a borderless window of 100 x 100 made once in the helper, hidden until
    // shown; answers its native window id, 0 when the helper could not make it. The other
    // preview operations answer false before it is made.
    quint64 captureView();
    // Places the preview window (screen coordinates, origin top left).
    bool setCaptureViewFrame(const QRect &frame);
    bool setCaptureViewVisible(bool visible);
    // A border of `width` pixels in `color` (an invalid colour: none).
    bool setCaptureViewBorder(float width, const QColor &color);
    // The preview window's top-left corner as last reported by a move.
    QPoint captureWindowPosition() const { return captureWindowPosition_; }

    VideoRecorderDelegate *delegate() const { return delegate_; }
    void setDelegate(VideoRecorderDelegate *delegate) { delegate_ = delegate; }

private:
    friend class VideoRecorderTask;
    explicit VideoRecorder(VideoRecorderTask *task) : task_(task) {}
    void windowDidMove(QPoint position);

    VideoRecorderTask *task_;
    VideoRecorderDelegate *delegate_ = nullptr;
    QPoint captureWindowPosition_;
};

class VideoRecorderTask {
public:
    static constexpr const char *kHelperName = "CameraRecorderTask";
    static constexpr const char *kAction = "cameraRecorderClient:";
    // How long an answer may take (stop finishes the movie first, so it may take longer).
    static constexpr int kReplyTimeoutMs = 5000;
    static constexpr int kStopTimeoutMs = 15000;

    VideoRecorderTask();
    ~VideoRecorderTask();
    VideoRecorderTask(const VideoRecorderTask &) = delete;
    VideoRecorderTask &operator=(const VideoRecorderTask &) = delete;

    // Starts the helper on first use and waits for its hello; the recorder, or null when the
    // helper cannot be started or does not connect.
    VideoRecorder *getCameraRecorder();
    // Ends the helper (end of file, then a kill when it lingers) and reaps it.
    void stopTask();
    // The helper's process id while it runs, else 0.
    qint64 helperProcessId() const;

    // One request and its reply; an empty object when the helper did not answer properly
    // (it is then ended). A reply with "ok" false is passed on. Notices that arrive meanwhile
    // are delivered after the reply.
    QJsonObject call(const QJsonObject &request, int timeoutMs = kReplyTimeoutMs);

private:
    bool launch();
    // Reads what the helper sent while no request was waiting.
    void readNotices();
    void deliver(const QList<QJsonObject> &notices);

    std::unique_ptr<QProcess> cameraTask_;
    int cameraConn_ = -1;
    QSocketNotifier *noticeReader_ = nullptr; // deleted later: it may be on the stack
    std::unique_ptr<VideoRecorder> cameraRecorder_;
};

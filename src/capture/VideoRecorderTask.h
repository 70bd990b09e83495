// The application's side of the camera recorder. The recorder runs in the helper program
// "CameraRecorderTask" (found as every helper is, kv::helperPath); VideoRecorderTask starts it
// with one end of a socket pair and answers a VideoRecorder that forwards every operation to
// the helper over that connection (camerachannel's closed set of messages) and waits for the
// answer with a timeout.
//
// A helper that dies, stops answering or sends what is not a valid reply is ended and reaped
// (no zombie is left); its recorder then answers false, none or an empty list. The helper
// ends by itself at the connection's end of file and when the application dies. Used from
// one thread.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class QProcess;
class VideoRecorderTask;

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

private:
    friend class VideoRecorderTask;
    explicit VideoRecorder(VideoRecorderTask *task) : task_(task) {}
    VideoRecorderTask *task_;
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
    // (it is then ended). A reply with "ok" false is passed on.
    QJsonObject call(const QJsonObject &request, int timeoutMs = kReplyTimeoutMs);

private:
    bool launch();

    std::unique_ptr<QProcess> cameraTask_;
    int cameraConn_ = -1;
    std::unique_ptr<VideoRecorder> cameraRecorder_;
};

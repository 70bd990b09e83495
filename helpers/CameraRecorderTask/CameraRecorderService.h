// The helper's recorder: serves the application's requests from the event loop (a socket
// notifier on the connection), one message at a time, with the camera recorder and its live
// preview window, and sends the window's moves as notices. The event loop ends with exit
// status 0 at the connection's end of file and 3 when the framing is lost or a write fails.
#pragma once

#include "capture/VideoRecorderInternal.h"

#include <QJsonObject>
#include <QPoint>

#include <memory>

class QSocketNotifier;
class QWidget;
class VideoCaptureView;

class CameraRecorderService {
public:
    explicit CameraRecorderService(int socket);
    ~CameraRecorderService();
    CameraRecorderService(const CameraRecorderService &) = delete;
    CameraRecorderService &operator=(const CameraRecorderService &) = delete;

    // Says hello and starts serving; false when the hello could not be sent.
    bool start();

private:
    void serveOne();
    void finish(int status);
    QJsonObject handle(const QJsonObject &request);
    QJsonObject handlePreview(const QString &op, const QJsonObject &request);
    // Makes the preview window once (the view filling it) and answers it.
    QWidget *captureWindow();
    void windowDidMove(QPoint position);

    int socket_;
    VideoRecorderInternal recorder_;
    std::unique_ptr<QSocketNotifier> requests_;
    std::unique_ptr<QWidget> window_;
    VideoCaptureView *view_ = nullptr; // a child of window_
};

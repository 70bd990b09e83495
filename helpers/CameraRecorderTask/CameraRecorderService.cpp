/*
 * Turns each JSON request from the socket into calls on the recorder or the preview window and
 * writes one reply. It all runs on the event loop's thread, so a slow call delays the next
 * request. serveOne validates, handle picks the action by op, and what it does not know goes on to
 * handlePreview, where captureView must come before the other preview requests. Window moves go
 * out on the same socket as unasked notices, and finish stops both directions.
 */
#include "CameraRecorderService.h"

#include "capture/CameraChannel.h"
#include "capture/VideoCaptureView.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QMoveEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <functional>

namespace {

// The rest of the request may still be on its way when the first byte is.
constexpr int kMessageTimeoutMs = 5000;

// The preview's borderless window: the view fills it, and its moves are told.
class CaptureWindow : public QWidget {
public:
    // The callback must not be empty, since moveEvent calls it unchecked.
    explicit CaptureWindow(std::function<void(QPoint)> moved)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), moved_(std::move(moved))
    {
        setWindowTitle(QStringLiteral("Camera"));
        setGeometry(0, 0, 100, 100);
    }

protected:
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        moved_(event->pos());
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Direct children only: widgets nested inside the view are left for the view to place.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }

private:
    std::function<void(QPoint)> moved_;
};

// The error key is present only when there is a text, so a recorder call that fails is answered
// with just ok set to false.
QJsonObject reply(bool ok, const QString &error = QString())
{
    QJsonObject answer{{QStringLiteral("ok"), ok}};
    if (!error.isEmpty())
        answer.insert(QStringLiteral("error"), error);
    return answer;
}

QJsonObject valueReply(const QJsonValue &value)
{
    QJsonObject answer = reply(true);
    answer.insert(QStringLiteral("value"), value);
    return answer;
}

} // namespace

CameraRecorderService::CameraRecorderService(int socket) : socket_(socket) {}

CameraRecorderService::~CameraRecorderService()
{
    // window_ is declared after recorder_ and is therefore destroyed first, so the recorder has to
    // let go of the view here, while both still exist.
    recorder_.stop();
    recorder_.setPreviewSink(nullptr); // before the view goes
}

bool CameraRecorderService::start()
{
    // Sent before the notifier exists, which makes the hello the first message on the connection.
    if (!camerachannel::writeMessage(socket_, QJsonObject{{QStringLiteral("op"), QStringLiteral("hello")},
                                                           {QStringLiteral("pid"), QCoreApplication::applicationPid()}}))
        return false;
    requests_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
    QObject::connect(requests_.get(), &QSocketNotifier::activated, requests_.get(), [this] { serveOne(); });
    return true;
}

// Needs a successful start(), as requests_ is used unchecked. The notifier is disabled first
// because a closed socket stays readable and would fire again; windowDidMove also reads that state
// and then sends no more notices. exit() only asks the event loop to end, so callers still return
// normally.
void CameraRecorderService::finish(int status)
{
    requests_->setEnabled(false);
    recorder_.stop();
    QCoreApplication::exit(status);
}

void CameraRecorderService::serveOne()
{
    QJsonObject request;
    const camerachannel::ReadResult result = camerachannel::readMessage(socket_, kMessageTimeoutMs, &request);
    if (result == camerachannel::ReadResult::Closed)
        return finish(0);
    if (result != camerachannel::ReadResult::Message && result != camerachannel::ReadResult::Malformed)
        return finish(3);
    // A malformed message gets an error reply and serving goes on, unlike the results above that
    // end the loop. handle runs only when this text is empty.
    const QString invalid = result == camerachannel::ReadResult::Malformed ? QStringLiteral("not a JSON object")
                                                                            : camerachannel::validateRequest(request);
    if (!camerachannel::writeMessage(socket_, invalid.isEmpty() ? handle(request) : reply(false, invalid)))
        finish(3);
}

QJsonObject CameraRecorderService::handle(const QJsonObject &request)
{
    const QString op = request.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("devices")) {
        QJsonArray devices;
        for (const CameraDevice &device : VideoRecorderInternal::videoInputDevices())
            devices.append(QJsonObject{{QStringLiteral("localizedName"), device.localizedName},
                                       {QStringLiteral("uniqueID"), device.uniqueID}});
        QJsonObject answer = reply(true);
        answer.insert(QStringLiteral("devices"), devices);
        return answer;
    }
    if (op == QLatin1String("configure")) {
        // Only a camera of the current list can be chosen; an unknown id changes nothing.
        const QString id = request.value(QStringLiteral("uniqueID")).toString();
        for (const CameraDevice &device : VideoRecorderInternal::videoInputDevices()) {
            if (device.uniqueID == id) {
                recorder_.configVideoDevice(&device);
                return reply(true);
            }
        }
        return reply(false, QStringLiteral("no such camera"));
    }
    if (op == QLatin1String("setOutputPath"))
        return reply(recorder_.setOutputPath(request.value(QStringLiteral("path")).toString()));
    if (op == QLatin1String("start"))
        return reply(recorder_.start());
    if (op == QLatin1String("stop"))
        return reply(recorder_.stop());
    if (op == QLatin1String("pause")) {
        recorder_.pause();
        return reply(true);
    }
    if (op == QLatin1String("outputPath"))
        return valueReply(recorder_.outputPath());
    if (op == QLatin1String("isStart"))
        return valueReply(recorder_.isStart());
    if (op == QLatin1String("isPause"))
        return valueReply(recorder_.isPause());
    // An op that handlePreview does not match either is treated there as setCaptureBorder, so a
    // new op needs its own branch as well as a place in validateRequest.
    return handlePreview(op, request);
}

QJsonObject CameraRecorderService::handlePreview(const QString &op, const QJsonObject &request)
{
    // The one request that creates the window. The id travels as a double, JSON's number type,
    // which is exact for integers up to 2^53.
    if (op == QLatin1String("captureView"))
        return valueReply(double(captureWindow()->winId()));
    if (!window_)
        return reply(false, QStringLiteral("no capture view"));
    if (op == QLatin1String("setCaptureFrame")) {
        window_->setGeometry(request.value(QStringLiteral("x")).toInt(), request.value(QStringLiteral("y")).toInt(),
                             request.value(QStringLiteral("width")).toInt(), request.value(QStringLiteral("height")).toInt());
        return reply(true);
    }
    if (op == QLatin1String("setCaptureVisible")) {
        // Pictures are converted for the view only while it can be seen.
        const bool visible = request.value(QStringLiteral("visible")).toBool();
        recorder_.setPreviewSink(visible ? view_ : nullptr);
        window_->setVisible(visible);
        return reply(true);
    }
    // setCaptureBorder; validateRequest has checked the width's range and the colour's form.
    const QString color = request.value(QStringLiteral("color")).toString();
    view_->setBorderWidth(float(request.value(QStringLiteral("width")).toDouble()));
    view_->setBorderColor(color.isEmpty() ? QColor() : QColor::fromString(color));
    return reply(true);
}

QWidget *CameraRecorderService::captureWindow()
{
    if (!window_) {
        window_ = std::make_unique<CaptureWindow>([this](QPoint position) { windowDidMove(position); });
        view_ = new VideoCaptureView(window_.get());
        // The window got its size before it had a child, so the view is fitted once here and by
        // resizeEvent from then on.
        view_->setGeometry(window_->rect());
    }
    return window_.get();
}

void CameraRecorderService::windowDidMove(QPoint position)
{
    const QJsonObject notice{{QStringLiteral("op"), QStringLiteral("windowDidMove")},
                             {QStringLiteral("x"), position.x()},
                             {QStringLiteral("y"), position.y()}};
    // Qt can deliver a move while handlePreview is still placing or showing the window, so a
    // notice may go out ahead of that request's reply.
    if (requests_ && requests_->isEnabled() && !camerachannel::writeMessage(socket_, notice))
        finish(3);
}

/*
 * Turns a recorder's operations into JSON requests to a helper process, and the answers back into
 * plain values. launch makes the socket pair, starts the helper and takes its hello before any
 * request is sent. After that call and readNotices share the one connection, and both hand their
 * notices to deliver only when their reading is over. A failure on the connection ends in
 * stopTask, which leaves the VideoRecorder in place: a pointer to it still works, but its calls
 * fail until getCameraRecorder launches again.
 */
#include "capture/VideoRecorderTask.h"

#include "capture/CameraChannel.h"
#include "platform/foundation/AppPaths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QCoreApplication>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// The folder of the capture library itself (the helper's second argument).
QString captureLibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&captureLibraryFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QString();
}

// A missing "ok" reads as false, so the empty object that call returns on failure counts as a
// refusal.
bool okReply(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("ok")).toBool();
}

bool isNotice(const QJsonObject &message)
{
    return message.contains(QStringLiteral("op"));
}

} // namespace

VideoRecorderTask::VideoRecorderTask() = default;

VideoRecorderTask::~VideoRecorderTask()
{
    stopTask();
}

qint64 VideoRecorderTask::helperProcessId() const
{
    return cameraTask_ ? cameraTask_->processId() : 0;
}

bool VideoRecorderTask::launch()
{
    const QString program = kv::helperPath(QString::fromLatin1(kHelperName));
    if (program.isEmpty())
        return false;
    int ends[2];
    // Both ends start as close-on-exec. If the helper inherited the application's end too, it
    // would hold the connection open itself and never see the end of file that tells it to quit.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // Only the helper's end is inherited, and only across this start.
    ::fcntl(ends[1], F_SETFD, 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(camerachannel::kSocketVariable), QString::number(ends[1]));
    environment.insert(QString::fromLatin1(camerachannel::kParentVariable), QString::number(::getpid()));
    cameraTask_ = std::make_unique<QProcess>();
    cameraTask_->setProgram(program);
    cameraTask_->setArguments({QString::fromLatin1(kAction), captureLibraryFolder()});
    cameraTask_->setProcessEnvironment(environment);
    cameraTask_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cameraTask_->setStandardOutputFile(QProcess::nullDevice());
    cameraTask_->start();
    // The helper's end is closed only after this wait, when the child has its own copy. Left open
    // here, it would hide the helper's death: no end of file, only a timeout.
    const bool started = cameraTask_->waitForStarted(5000);
    ::close(ends[1]);
    cameraConn_ = ends[0];
    if (!started) {
        stopTask();
        return false;
    }
    QJsonObject hello;
    // The pid in the hello must be that of the process started here, so a program that forks and
    // lets its child speak is turned away.
    if (camerachannel::readMessage(cameraConn_, kReplyTimeoutMs, &hello) != camerachannel::ReadResult::Message
        || hello.value(QStringLiteral("op")).toString() != QLatin1String("hello")
        || hello.value(QStringLiteral("pid")).toInteger() != cameraTask_->processId()) {
        stopTask();
        return false;
    }
    if (QCoreApplication::instance()) {
        noticeReader_ = new QSocketNotifier(cameraConn_, QSocketNotifier::Read);
        QObject::connect(noticeReader_, &QSocketNotifier::activated, noticeReader_, [this] { readNotices(); });
    }
    return true;
}

VideoRecorder *VideoRecorderTask::getCameraRecorder()
{
    // cameraTask_ is null again after stopTask, so a lost helper is replaced here. The
    // VideoRecorder keeps its delegate and last position, but settings made in the earlier helper
    // are not sent again.
    if (!cameraTask_ && !launch())
        return nullptr;
    if (!cameraRecorder_)
        cameraRecorder_.reset(new VideoRecorder(this));
    return cameraRecorder_.get();
}

void VideoRecorderTask::stopTask()
{
    // The notifier goes quiet before the descriptor is closed; otherwise it would watch a number
    // that the system may give to another file. Each block checks its own member, so a second call
    // does nothing.
    if (noticeReader_) {
        noticeReader_->setEnabled(false);
        noticeReader_->deleteLater();
        noticeReader_ = nullptr;
    }
    if (cameraConn_ >= 0) {
        ::close(cameraConn_); // the helper's end of file
        cameraConn_ = -1;
    }
    if (cameraTask_) {
        // The closed connection asks the helper to quit. It gets 3 seconds, then a kill and at
        // most 3 more, so the caller can be held for about 6 seconds.
        if (cameraTask_->state() != QProcess::NotRunning && !cameraTask_->waitForFinished(3000)) {
            cameraTask_->kill();
            cameraTask_->waitForFinished(3000);
        }
        cameraTask_.reset();
    }
}

QJsonObject VideoRecorderTask::call(const QJsonObject &request, int timeoutMs)
{
    if (cameraConn_ < 0)
        return {};
    if (!camerachannel::writeMessage(cameraConn_, request)) {
        stopTask();
        return {};
    }
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole exchange, so a stream of notices cannot stretch it. With 5000
    // ms and a notice read after 1200 ms, the next read gets 3800.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QList<QJsonObject> notices;
    QJsonObject answer;
    for (;;) {
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0 || camerachannel::readMessage(cameraConn_, left, &answer) != camerachannel::ReadResult::Message) {
            answer = {};
            break;
        }
        if (!isNotice(answer))
            break;
        if (!camerachannel::validateNotice(answer).isEmpty()) {
            answer = {};
            break;
        }
        notices.append(answer);
    }
    // Catches the empty answer left by a timeout, a lost connection or a bad notice, and a reply
    // without a boolean "ok". The notices gathered so far are dropped with it.
    if (!answer.value(QStringLiteral("ok")).isBool()) {
        // A helper that has gone or lost step is ended and reaped; the recorder answers none.
        stopTask();
        return {};
    }
    deliver(notices);
    return answer;
}

void VideoRecorderTask::readNotices()
{
    QList<QJsonObject> notices;
    while (cameraConn_ >= 0 && camerachannel::isReadable(cameraConn_)) {
        QJsonObject notice;
        // A reply here answers nothing: the helper is out of step. The end of file: it has gone.
        if (camerachannel::readMessage(cameraConn_, kReplyTimeoutMs, &notice) != camerachannel::ReadResult::Message
            || !isNotice(notice) || !camerachannel::validateNotice(notice).isEmpty()) {
            stopTask();
            break;
        }
        notices.append(notice);
    }
    deliver(notices);
}

void VideoRecorderTask::deliver(const QList<QJsonObject> &notices)
{
    for (const QJsonObject &notice : notices) {
        if (!cameraRecorder_)
            return;
        // validateNotice has checked the name and the coordinates.
        cameraRecorder_->windowDidMove(
            QPoint(notice.value(QStringLiteral("x")).toInt(), notice.value(QStringLiteral("y")).toInt()));
    }
}

namespace {

QJsonObject request(const char *op)
{
    return QJsonObject{{QStringLiteral("op"), QString::fromLatin1(op)}};
}

} // namespace

QList<QVariantMap> VideoRecorder::videoInputDevices()
{
    QList<QVariantMap> entries;
    const QJsonObject answer = task_->call(request("devices"));
    for (const QJsonValue &value : answer.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject device = value.toObject();
        // configVideoDevice needs the id, so an entry without one is left out; a missing name only
        // becomes an empty string.
        if (!device.value(QStringLiteral("uniqueID")).isString())
            continue;
        entries.append(QVariantMap{{QStringLiteral("localizedName"), device.value(QStringLiteral("localizedName")).toString()},
                                   {QStringLiteral("uniqueID"), device.value(QStringLiteral("uniqueID")).toString()}});
    }
    return entries;
}

bool VideoRecorder::configVideoDevice(const QVariantMap &entry)
{
    const QString id = entry.value(QStringLiteral("uniqueID")).toString();
    if (id.isEmpty())
        return false;
    QJsonObject message = request("configure");
    message.insert(QStringLiteral("uniqueID"), id);
    return okReply(task_->call(message));
}

QString VideoRecorder::outputPath()
{
    return task_->call(request("outputPath")).value(QStringLiteral("value")).toString();
}

bool VideoRecorder::setOutputPath(const QString &path)
{
    QJsonObject message = request("setOutputPath");
    // Made absolute against the application's working folder, since the helper's may differ.
    message.insert(QStringLiteral("path"), QFileInfo(path).absoluteFilePath());
    return !path.isEmpty() && okReply(task_->call(message));
}

bool VideoRecorder::start()
{
    return okReply(task_->call(request("start")));
}

bool VideoRecorder::stop()
{
    // 15000 ms is more than the 10000 ms the recorder may spend finishing the movie, so a slow
    // finish can come back as a false reply before the helper is taken for dead and ended.
    return okReply(task_->call(request("stop"), VideoRecorderTask::kStopTimeoutMs));
}

bool VideoRecorder::pause()
{
    return okReply(task_->call(request("pause")));
}

bool VideoRecorder::isStart()
{
    return task_->call(request("isStart")).value(QStringLiteral("value")).toBool();
}

bool VideoRecorder::isPause()
{
    return task_->call(request("isPause")).value(QStringLiteral("value")).toBool();
}

quint64 VideoRecorder::captureView()
{
    const QJsonObject answer = task_->call(request("captureView"));
    const double id = answer.value(QStringLiteral("value")).toDouble();
    // JSON numbers arrive as doubles. The upper bound is 2 to the power 64, the first value too
    // large for quint64; converting it would be undefined. X window ids have 32 bits, which a
    // double holds exactly.
    return okReply(answer) && id > 0 && id < 18446744073709551616.0 ? quint64(id) : 0;
}

bool VideoRecorder::setCaptureViewFrame(const QRect &frame)
{
    QJsonObject message = request("setCaptureFrame");
    message.insert(QStringLiteral("x"), frame.x());
    message.insert(QStringLiteral("y"), frame.y());
    message.insert(QStringLiteral("width"), frame.width());
    message.insert(QStringLiteral("height"), frame.height());
    return okReply(task_->call(message));
}

bool VideoRecorder::setCaptureViewVisible(bool visible)
{
    QJsonObject message = request("setCaptureVisible");
    message.insert(QStringLiteral("visible"), visible);
    return okReply(task_->call(message));
}

bool VideoRecorder::setCaptureViewBorder(float width, const QColor &color)
{
    QJsonObject message = request("setCaptureBorder");
    message.insert(QStringLiteral("width"), double(width));
    // HexArgb keeps the alpha: QColor(255, 0, 0, 128) goes out as #80ff0000.
    message.insert(QStringLiteral("color"), color.isValid() ? color.name(QColor::HexArgb) : QString());
    return okReply(task_->call(message));
}

void VideoRecorder::windowDidMove(QPoint position)
{
    // Stored first, so a delegate that asks captureWindowPosition() inside the callback gets the
    // new place.
    captureWindowPosition_ = position;
    if (delegate_)
        delegate_->recorderCaptureWindowDidMove(this);
}

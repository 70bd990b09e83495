#include "capture/VideoRecorderTask.h"

#include "capture/CameraChannel.h"
#include "platform/foundation/AppPaths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The folder of the capture library itself (the helper's second argument).
QString captureLibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&captureLibraryFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QString();
}

bool okReply(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("ok")).toBool();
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
    const bool started = cameraTask_->waitForStarted(5000);
    ::close(ends[1]);
    cameraConn_ = ends[0];
    if (!started) {
        stopTask();
        return false;
    }
    QJsonObject hello;
    if (camerachannel::readMessage(cameraConn_, kReplyTimeoutMs, &hello) != camerachannel::ReadResult::Message
        || hello.value(QStringLiteral("op")).toString() != QLatin1String("hello")
        || hello.value(QStringLiteral("pid")).toInteger() != cameraTask_->processId()) {
        stopTask();
        return false;
    }
    return true;
}

VideoRecorder *VideoRecorderTask::getCameraRecorder()
{
    if (!cameraTask_ && !launch())
        return nullptr;
    if (!cameraRecorder_)
        cameraRecorder_.reset(new VideoRecorder(this));
    return cameraRecorder_.get();
}

void VideoRecorderTask::stopTask()
{
    if (cameraConn_ >= 0) {
        ::close(cameraConn_); // the helper's end of file
        cameraConn_ = -1;
    }
    if (cameraTask_) {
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
    QJsonObject answer;
    if (!camerachannel::writeMessage(cameraConn_, request)
        || camerachannel::readMessage(cameraConn_, timeoutMs, &answer) != camerachannel::ReadResult::Message
        || !answer.value(QStringLiteral("ok")).isBool()) {
        // A helper that has gone or lost step is ended and reaped; the recorder answers none.
        stopTask();
        return {};
    }
    return answer;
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
    message.insert(QStringLiteral("path"), QFileInfo(path).absoluteFilePath());
    return !path.isEmpty() && okReply(task_->call(message));
}

bool VideoRecorder::start()
{
    return okReply(task_->call(request("start")));
}

bool VideoRecorder::stop()
{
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

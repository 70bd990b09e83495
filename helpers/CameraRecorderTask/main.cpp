// The camera helper.
//   CameraRecorderTask cameraRecorderClient: <capture library folder>
// Started by the application (VideoRecorderTask) with the connection's socket inherited; the
// environment names the socket's descriptor and the parent's process id. It says hello, then
// answers the application's requests (camerachannel's closed set) one at a time with its
// camera recorder. It ends at the connection's end of file, when the framing is lost, and when
// its parent dies. Exit status 0 at end of file, 2 for a bad start, 3 for a broken connection.
#include "capture/CameraChannel.h"
#include "capture/VideoRecorderInternal.h"

#include <QJsonArray>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace {

bool readNumber(const char *name, long long *value)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return false;
    char *end = nullptr;
    *value = std::strtoll(text, &end, 10);
    return end && *end == '\0' && *value >= 0;
}

QJsonObject reply(bool ok, const QString &error = QString())
{
    QJsonObject answer{{QStringLiteral("ok"), ok}};
    if (!error.isEmpty())
        answer.insert(QStringLiteral("error"), error);
    return answer;
}

QJsonObject handle(VideoRecorderInternal &recorder, const QJsonObject &request)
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
                recorder.configVideoDevice(&device);
                return reply(true);
            }
        }
        return reply(false, QStringLiteral("no such camera"));
    }
    if (op == QLatin1String("setOutputPath"))
        return reply(recorder.setOutputPath(request.value(QStringLiteral("path")).toString()));
    if (op == QLatin1String("start"))
        return reply(recorder.start());
    if (op == QLatin1String("stop"))
        return reply(recorder.stop());
    if (op == QLatin1String("pause")) {
        recorder.pause();
        return reply(true);
    }
    QJsonObject answer = reply(true);
    if (op == QLatin1String("outputPath"))
        answer.insert(QStringLiteral("value"), recorder.outputPath());
    else if (op == QLatin1String("isStart"))
        answer.insert(QStringLiteral("value"), recorder.isStart());
    else
        answer.insert(QStringLiteral("value"), recorder.isPause());
    return answer;
}

} // namespace

int main(int argc, char **argv)
{
    av_log_set_level(AV_LOG_FATAL);
    long long fd = -1;
    long long parent = -1;
    if (argc != 3 || std::strcmp(argv[1], "cameraRecorderClient:") != 0
        || !readNumber(camerachannel::kSocketVariable, &fd) || !readNumber(camerachannel::kParentVariable, &parent)
        || fd > 65535) {
        std::fprintf(stderr, "usage: CameraRecorderTask cameraRecorderClient: <library folder> (started by the application)\n");
        return 2;
    }
    // End with the parent; a parent already gone before this line is caught by the check after.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != pid_t(parent))
        return 2;
    struct stat info;
    if (fstat(int(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
        return 2;
    const int socket = int(fd);
    if (!camerachannel::writeMessage(socket, QJsonObject{{QStringLiteral("op"), QStringLiteral("hello")},
                                                          {QStringLiteral("pid"), qint64(getpid())}}))
        return 3;

    VideoRecorderInternal recorder;
    for (;;) {
        QJsonObject request;
        const camerachannel::ReadResult result = camerachannel::readMessage(socket, -1, &request);
        if (result == camerachannel::ReadResult::Closed) {
            recorder.stop();
            return 0;
        }
        if (result != camerachannel::ReadResult::Message && result != camerachannel::ReadResult::Malformed) {
            recorder.stop();
            return 3;
        }
        const QString invalid = result == camerachannel::ReadResult::Malformed
                                    ? QStringLiteral("not a JSON object")
                                    : camerachannel::validateRequest(request);
        const QJsonObject answer = invalid.isEmpty() ? handle(recorder, request) : reply(false, invalid);
        if (!camerachannel::writeMessage(socket, answer)) {
            recorder.stop();
            return 3;
        }
    }
}

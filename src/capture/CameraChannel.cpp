#include "capture/CameraChannel.h"

#include <QJsonDocument>
#include <QSet>
#include <QStringList>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace camerachannel {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until fd is readable; false on timeout. A deadline of max() waits forever.
bool waitReadable(int fd, Clock::time_point deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            timeout = int(std::min<long long>(left, 60000));
        }
        pollfd item{fd, POLLIN, 0};
        const int ready = ::poll(&item, 1, timeout);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // let the read report the failure
    }
}

// Reads exactly `size` bytes: 1 when done, 0 at end of file before any byte, -1 otherwise.
int readAll(int fd, char *data, int size, Clock::time_point deadline, bool *timedOut)
{
    int done = 0;
    while (done < size) {
        if (!waitReadable(fd, deadline)) {
            *timedOut = true;
            return -1;
        }
        const ssize_t got = ::read(fd, data + done, size_t(size - done));
        if (got == 0)
            return done == 0 ? 0 : -1;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return -1;
        }
        done += int(got);
    }
    return 1;
}

} // namespace

bool writeMessage(int fd, const QJsonObject &message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (body.isEmpty() || body.size() > kMaxMessage)
        return false;
    QByteArray frame(4, '\0');
    const quint32 length = quint32(body.size());
    for (int i = 0; i < 4; ++i)
        frame[i] = char((length >> (24 - 8 * i)) & 0xff);
    frame.append(body);
    qsizetype done = 0;
    while (done < frame.size()) {
        const ssize_t put = ::send(fd, frame.constData() + done, size_t(frame.size() - done), MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

ReadResult readMessage(int fd, int timeoutMs, QJsonObject *message)
{
    const Clock::time_point deadline =
        timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    unsigned char header[4];
    const int head = readAll(fd, reinterpret_cast<char *>(header), 4, deadline, &timedOut);
    if (head == 0)
        return ReadResult::Closed;
    if (head < 0)
        return timedOut ? ReadResult::TimedOut : ReadResult::Broken;
    const quint32 length = (quint32(header[0]) << 24) | (quint32(header[1]) << 16) | (quint32(header[2]) << 8) | header[3];
    if (length < 1 || length > quint32(kMaxMessage))
        return ReadResult::Broken;
    QByteArray body(int(length), '\0');
    if (readAll(fd, body.data(), int(length), deadline, &timedOut) != 1)
        return ReadResult::Broken; // a message cut short leaves the stream out of step
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return ReadResult::Malformed;
    *message = document.object();
    return ReadResult::Message;
}

QString validateRequest(const QJsonObject &request)
{
    static const QSet<QString> plain{QStringLiteral("devices"), QStringLiteral("outputPath"), QStringLiteral("start"),
                                     QStringLiteral("stop"),    QStringLiteral("pause"),      QStringLiteral("isStart"),
                                     QStringLiteral("isPause")};
    const QString op = request.value(QStringLiteral("op")).toString();
    QStringList keys = request.keys();
    keys.removeOne(QStringLiteral("op"));
    if (plain.contains(op))
        return keys.isEmpty() ? QString() : QStringLiteral("unexpected arguments");
    const QString argument = op == QLatin1String("configure")       ? QStringLiteral("uniqueID")
                             : op == QLatin1String("setOutputPath") ? QStringLiteral("path")
                                                                    : QString();
    if (argument.isEmpty())
        return QStringLiteral("unknown operation");
    if (keys != QStringList{argument} || !request.value(argument).isString())
        return QStringLiteral("wrong arguments");
    const QString value = request.value(argument).toString();
    if (value.isEmpty() || value.size() > 4096 || value.contains(QChar(0)))
        return QStringLiteral("wrong arguments");
    if (argument == QLatin1String("path") && !value.startsWith(QLatin1Char('/')))
        return QStringLiteral("the output path must be absolute");
    return QString();
}

} // namespace camerachannel

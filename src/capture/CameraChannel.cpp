/*
 * Carries JSON objects over a stream socket as length-prefixed frames and checks them against
 * fixed tables of operations. readMessage turns its timeout into one deadline and hands it through
 * readAll to waitReadable, so header and body share the same time limit. It vouches just for a
 * JSON object; the caller still has to pass that to validateRequest or validateNotice before
 * acting on it. No state is kept between calls except the position in the stream, so each frame
 * must be read or written whole before the next.
 */
#include "capture/CameraChannel.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <vector>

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
            // Waiting in slices of at most a minute keeps the value within an int. The loop
            // recomputes what is left, so neither a finished slice nor an interrupting signal
            // extends the deadline.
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
            // Neither case is a failure: the loop goes back to waiting, still under the same
            // deadline.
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
    // Highest byte first: a body of 300 bytes gets the header 0, 0, 1, 44.
    for (int i = 0; i < 4; ++i)
        frame[i] = char((length >> (24 - 8 * i)) & 0xff);
    frame.append(body);
    qsizetype done = 0;
    while (done < frame.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could
        // end the process. A send may take part of the frame, so done tracks the rest; a failure
        // midway leaves the peer with a cut frame.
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
    // Checked before the body is allocated, so a bad header cannot ask for more than kMaxMessage
    // bytes.
    if (length < 1 || length > quint32(kMaxMessage))
        return ReadResult::Broken;
    QByteArray body(int(length), '\0');
    if (readAll(fd, body.data(), int(length), deadline, &timedOut) != 1)
        return ReadResult::Broken; // a message cut short leaves the stream out of step
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // The body has been consumed by now, so the next call starts at a fresh header and the
    // connection stays usable.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return ReadResult::Malformed;
    *message = document.object();
    return ReadResult::Message;
}

bool isReadable(int fd)
{
    pollfd item{fd, POLLIN, 0};
    return ::poll(&item, 1, 0) > 0;
}

namespace {

enum class Kind { Name, Path, Coordinate, Side, Flag, BorderWidth, Colour };

struct Argument {
    const char *key;
    Kind kind;
};

struct Operation {
    const char *op;
    std::vector<Argument> arguments;
};

bool isInteger(const QJsonValue &value, double low, double high)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles, so 5.0 passes and 5.5 does not; the range limits keep
    // accepted values within an int.
    return number >= low && number <= high && std::floor(number) == number;
}

bool isValid(const QJsonValue &value, Kind kind)
{
    switch (kind) {
    case Kind::Name:
    case Kind::Path: {
        const QString text = value.toString();
        // toString gives an empty string for other types, so isString decides the type. The length
        // counts UTF-16 units, and a NUL is refused because C interfaces would end the string
        // there.
        return value.isString() && !text.isEmpty() && text.size() <= 4096 && !text.contains(QChar(0))
               && (kind == Kind::Name || text.startsWith(QLatin1Char('/')));
    }
    case Kind::Coordinate:
        return isInteger(value, -kMaxCoordinate, kMaxCoordinate);
    case Kind::Side:
        return isInteger(value, 1, kMaxSide);
    case Kind::Flag:
        return value.isBool();
    case Kind::BorderWidth:
        return value.isDouble() && value.toDouble() >= 0 && value.toDouble() <= kMaxBorderWidth;
    case Kind::Colour: {
        // The optional group lets the empty string through, which stands for no colour.
        static const QRegularExpression colour(QStringLiteral("^(#[0-9A-Fa-f]{6}|#[0-9A-Fa-f]{8})?$"));
        return value.isString() && colour.match(value.toString()).hasMatch();
    }
    }
    return false;
}

// The message must name one of `operations` and carry exactly its arguments, each valid.
QString validate(const QJsonObject &message, const std::vector<Operation> &operations)
{
    const QString op = message.value(QStringLiteral("op")).toString();
    for (const Operation &operation : operations) {
        if (op != QLatin1String(operation.op))
            continue;
        // The extra one is "op" itself, so setCaptureFrame needs five members. Keys in a
        // QJsonObject are unique, so the right count together with a valid value for each listed
        // key rules out additional ones. A missing key reads as undefined, which isValid refuses
        // for every kind.
        if (message.size() != qsizetype(operation.arguments.size()) + 1)
            return operation.arguments.empty() ? QStringLiteral("unexpected arguments") : QStringLiteral("wrong arguments");
        for (const Argument &argument : operation.arguments) {
            const QJsonValue value = message.value(QLatin1String(argument.key));
            if (!isValid(value, argument.kind))
                return argument.kind == Kind::Path && value.isString() && !value.toString().startsWith(QLatin1Char('/'))
                           ? QStringLiteral("the output path must be absolute")
                           : QStringLiteral("wrong arguments");
        }
        return QString();
    }
    return QStringLiteral("unknown operation");
}

} // namespace

QString validateRequest(const QJsonObject &request)
{
    // Built once, on the first call. A new operation needs a row here, or it is refused as
    // unknown.
    static const std::vector<Operation> requests{
        {"devices", {}},
        {"outputPath", {}},
        {"start", {}},
        {"stop", {}},
        {"pause", {}},
        {"isStart", {}},
        {"isPause", {}},
        {"captureView", {}},
        {"configure", {{"uniqueID", Kind::Name}}},
        {"setOutputPath", {{"path", Kind::Path}}},
        {"setCaptureFrame",
         {{"x", Kind::Coordinate}, {"y", Kind::Coordinate}, {"width", Kind::Side}, {"height", Kind::Side}}},
        {"setCaptureVisible", {{"visible", Kind::Flag}}},
        {"setCaptureBorder", {{"width", Kind::BorderWidth}, {"color", Kind::Colour}}},
    };
    return validate(request, requests);
}

QString validateNotice(const QJsonObject &notice)
{
    static const std::vector<Operation> notices{
        {"windowDidMove", {{"x", Kind::Coordinate}, {"y", Kind::Coordinate}}},
    };
    return validate(notice, notices);
}

} // namespace camerachannel

// The connection between the application and the camera helper: a socket pair inherited by
// the helper, carrying length-prefixed messages (a 4-byte big-endian length of 1 to kMaxMessage
// bytes, then a UTF-8 JSON object). The set of messages is closed: each request names one
// operation of the recorder with exactly the arguments it takes, and every message is checked
// before it is acted on. A length out of range loses the framing, so the reader gives up on the
// connection; a well-framed message that is not valid is refused with an error reply.
//
//   helper -> application, once:  {"op": "hello", "pid": <helper's process id>}
//   application -> helper:        {"op": "devices"} | {"op": "configure", "uniqueID": s}
//                                 | {"op": "setOutputPath", "path": absolute path} | {"op": X}
//                                   with X one of outputPath, start, stop, pause, isStart, isPause
//   helper -> application, reply: {"ok": b} plus "error": s, "value": b or s, or "devices":
//                                 [{"localizedName": s, "uniqueID": s}, ...]
#pragma once

#include <QJsonObject>
#include <QString>

namespace camerachannel {

constexpr int kMaxMessage = 64 * 1024;

// The helper's environment names the inherited socket and the parent it serves.
constexpr const char *kSocketVariable = "KORVANE_CAMERA_SOCKET";
constexpr const char *kParentVariable = "KORVANE_CAMERA_PARENT";
// A lavfi source description that the helper offers as an extra camera (tests).
constexpr const char *kTestSourceVariable = "KORVANE_CAMERA_TEST_SOURCE";

enum class ReadResult {
    Message,   // a valid JSON object
    Malformed, // well framed, but not a JSON object: refuse it and go on
    Broken,    // a length out of range or a short read: the framing is lost
    Closed,    // end of file
    TimedOut,
};

// Writes one message; false when it could not be written whole.
bool writeMessage(int fd, const QJsonObject &message);
// Waits up to timeoutMs (negative: forever) for one message.
ReadResult readMessage(int fd, int timeoutMs, QJsonObject *message);
// Null string when the request is one of the closed set with the right arguments, else why not.
QString validateRequest(const QJsonObject &request);

} // namespace camerachannel

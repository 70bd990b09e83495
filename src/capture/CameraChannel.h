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
//                                 | {"op": "captureView"}: makes the preview window once and
//                                   answers its native window id as "value"
//                                 | {"op": "setCaptureFrame", "x": i, "y": i, "width": w, "height": h}
//                                   (screen coordinates, origin top left; sides 1 to kMaxSide)
//                                 | {"op": "setCaptureVisible", "visible": b}
//                                 | {"op": "setCaptureBorder", "width": 0 to kMaxBorderWidth,
//                                   "color": "#rrggbb" or "#aarrggbb", or "" for none}
//                                   (the three answer false before captureView)
//   helper -> application, reply: {"ok": b} plus "error": s, "value": b, s or n, or "devices":
//                                 [{"localizedName": s, "uniqueID": s}, ...]
//   helper -> application, notice (unsolicited, any time, also between a request and its
//   reply): {"op": "windowDidMove", "x": i, "y": i}, the preview window's new top-left corner.
//
// Replies carry "ok" and never "op"; notices carry "op" and never "ok", so a reader tells them
// apart by the keys.
#pragma once

#include <QJsonObject>
#include <QString>

namespace camerachannel {

constexpr int kMaxMessage = 64 * 1024;
constexpr int kMaxSide = 8192;          // the preview window's largest side
constexpr int kMaxCoordinate = 32767;   // X11's coordinate range
constexpr double kMaxBorderWidth = 100; // the preview's border, in pixels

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
// True when a byte (or the end of file) can be read at once.
bool isReadable(int fd);
// Null string when the request is one of the closed set with the right arguments, else why not.
QString validateRequest(const QJsonObject &request);
// Null string when the message is one of the helper's notices with the right arguments.
QString validateNotice(const QJsonObject &notice);

} // namespace camerachannel

// Media fixtures made at test time with the ffmpeg command, in a private temporary folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kvtest {

// A folder removed with the fixture; every generated file lives inside it.
class FixtureDir {
public:
    FixtureDir();
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Runs ffmpeg with the given arguments (after "-y -hide_banner -loglevel error");
// returns true when it exits 0 and the output exists.
bool runFfmpeg(const QStringList &args, const QString &output);
// Runs a program (a path, or a name looked up on PATH) with no input; true when it exits 0
// within timeoutMs (it is killed after). Its standard output goes to *out (dropped when out is
// null); its errors are dropped when out is given, else they go to the log. *exitCode gets the
// exit status when it exited.
bool runTool(const QString &program, const QStringList &args, QByteArray *out, int *exitCode = nullptr,
             int timeoutMs = 300000);
// Runs a program found on PATH; true when it exits 0.
bool runProgram(const QString &program, const QStringList &args);

// A clip of testsrc2 pictures with an optional sine tone.
QString makeVideo(const FixtureDir &dir, const QString &name, double seconds, int width = 320,
                  int height = 240, int fps = 30, bool withAudio = true,
                  const QString &codec = QStringLiteral("libx264"));

// A clip whose frame n shows n in binary: kNumberBits vertical bands across the picture, white
// for 1 and black for 0, most significant bit on the left (numbers up to 1023). `timeFilter`
// (a filter such as setpts) runs after the numbering, so frames keep their numbers whatever
// times they are given; their time stamps are then kept as they are (variable rates).
constexpr int kNumberBits = 10;
QString makeNumberedVideo(const FixtureDir &dir, const QString &name, double seconds, int fps, int width = 320,
                          int height = 240, const QString &timeFilter = QString());
// The number such a frame shows, read across the middle row of packed pixels (y down).
int frameNumberIn(const uchar *pixels, int width, int height, int bytesPerPixel, qsizetype bytesPerRow);

// A sine tone of the given frequency.
QString makeTone(const FixtureDir &dir, const QString &name, double seconds, int frequency = 440,
                 int sampleRate = 44100, int channels = 2);

// A still picture of testsrc2 at the given size (format from the extension).
QString makeImage(const FixtureDir &dir, const QString &name, int width, int height);

// Runs ffprobe and returns its JSON output (streams and format), empty on failure.
QByteArray ffprobeJson(const QString &path);

// The program's folders for tests: source tree, resources.
QString sourceDir();

} // namespace kvtest

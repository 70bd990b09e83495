/*
 * Makes media files by running ffmpeg and hands back what ffprobe says about a file. The ffmpeg
 * and ffprobe runs end in runTool, which spawns a child, drains its standard output through a pipe
 * until end of file or a deadline, and then reaps it. The makers build a synthetic lavfi source
 * plus encoder options and return the file's path inside the FixtureDir, or an empty string on
 * failure. makeNumberedVideo and frameNumberIn are a pair: one draws the frame number as bands,
 * the other reads it back, so band order and kNumberBits must stay the same in both.
 */
#include "support/MediaFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <vector>

extern char **environ;

namespace kvtest {

// QTemporaryDir replaces the X's with random characters, so test programs running side by side get
// separate folders.
FixtureDir::FixtureDir() : dir_(QDir::tempPath() + QStringLiteral("/korvane-test-XXXXXX")) {}

namespace {

// Reads fd to its end into *out (discarded when out is null); false when the deadline passes.
bool readToEnd(int fd, QByteArray *out, std::chrono::steady_clock::time_point deadline)
{
    char buffer[65536];
    for (;;) {
        // Worked out afresh each round, so a child that keeps trickling output cannot push the
        // deadline back.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd item{fd, POLLIN, 0};
        // The cap keeps the wait within an int. A wait that times out or is interrupted just goes
        // round to the deadline check again.
        const int ready = ::poll(&item, 1, int(std::min<long long>(left.count(), 60000)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // End of file comes only when every copy of the write end is closed, usually because the
        // child has exited.
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        // Unwanted output is still read: a child writing to a full pipe would block until the
        // deadline.
        if (out)
            out->append(buffer, got);
    }
}

} // namespace

// posix_spawn, not QProcess: QProcess starts children on the caller's own stack with shared
// memory (a vfork-style clone), which ThreadSanitizer cannot follow, so test programs that
// read their output back with ffprobe reported races that were not there.
bool runTool(const QString &program, const QStringList &args, QByteArray *out, int *exitCode, int timeoutMs)
{
    // argv holds bare pointers into these byte arrays, so they must stay unchanged and alive until
    // the spawn call returns.
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString &arg : args)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of children, also those spawned meanwhile by other
    // threads; the copy made by dup2 as descriptor 1 stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Captured output: standard output only, errors dropped; otherwise errors show in the log.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    if (out)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // Returns an error number instead of setting errno, hence the test for non-zero below.
    const int failed = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's own write end has to be closed before reading starts, or the pipe would never
    // report end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (failed) {
        ::close(pipeEnds[0]);
        return false;
    }
    const bool finished = readToEnd(pipeEnds[0], out, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
    ::close(pipeEnds[0]);
    if (!finished)
        ::kill(child, SIGKILL);
    // The wait follows a kill too, so a timed-out child does not stay behind as a zombie.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A timeout or death by signal leaves *exitCode untouched, as there is no exit status to give.
    if (!finished || !WIFEXITED(status))
        return false;
    // Set for non-zero statuses too, so a caller can tell a tool that reported failure from one
    // that did not run.
    if (exitCode)
        *exitCode = WEXITSTATUS(status);
    return WEXITSTATUS(status) == 0;
}

bool runProgram(const QString &program, const QStringList &args)
{
    const QString found = QStandardPaths::findExecutable(program);
    return !found.isEmpty() && runTool(found, args, nullptr);
}

bool runFfmpeg(const QStringList &args, const QString &output)
{
    QStringList all{QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                    QStringLiteral("error"), QStringLiteral("-nostdin")};
    all += args;
    // The size of a missing file is 0, so this one test rejects both missing and empty output.
    return runTool(QStringLiteral("ffmpeg"), all, nullptr) && QFileInfo(output).size() > 0;
}

QString makeVideo(const FixtureDir &dir, const QString &name, double seconds, int width, int height,
                  int fps, bool withAudio, const QString &codec)
{
    const QString out = dir.file(name);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                         .arg(width).arg(height).arg(fps).arg(seconds)};
    if (withAudio)
        args += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)};
    // Output options must come after all inputs, because ffmpeg applies options to the next file
    // named. With libx264, yuv420p needs even width and height.
    args += {QStringLiteral("-c:v"), codec, QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    if (withAudio)
        args += {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ac"), QStringLiteral("2")};
    args += out;
    return runFfmpeg(args, out) ? out : QString();
}

QString makeNumberedVideo(const FixtureDir &dir, const QString &name, double seconds, int fps, int width, int height,
                          const QString &timeFilter)
{
    // Example: frame 5 is 0000000101 in ten bits, so only bands 7 (bit 2) and 9 (bit 0) are white.
    // 235 and 16 are limited-range white and black. The single quotes stop the commas inside the
    // expression from separating filters.
    const QString out = dir.file(name);
    // Band b (from the left) holds bit kNumberBits - 1 - b of the frame number N.
    QString filters = QStringLiteral("format=yuv420p,geq=lum='if(bitand(floor(N/pow(2,%1-floor(X*%2/W))),1),235,16)'"
                                     ":cb=128:cr=128")
                          .arg(kNumberBits - 1)
                          .arg(kNumberBits);
    if (!timeFilter.isEmpty())
        filters += QLatin1Char(',') + timeFilter;
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4").arg(width).arg(height).arg(fps).arg(seconds),
                     QStringLiteral("-vf"), filters};
    // Otherwise ffmpeg might repeat or drop frames to even out the rate, and numbers would show
    // twice or go missing.
    if (!timeFilter.isEmpty())
        args += {QStringLiteral("-fps_mode"), QStringLiteral("passthrough")};
    args += {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), out};
    return runFfmpeg(args, out) ? out : QString();
}

int frameNumberIn(const uchar *pixels, int width, int height, int bytesPerPixel, qsizetype bytesPerRow)
{
    // Below ten pixels some bands would have no pixel. -1 marks failure because 0 is a valid frame
    // number.
    if (!pixels || width < kNumberBits || height <= 0)
        return -1;
    const uchar *row = pixels + qsizetype(height / 2) * bytesPerRow;
    int n = 0;
    for (int b = 0; b < kNumberBits; ++b) {
        // The middle of band b, farthest from edges the codec blurs: at width 320, x is 16 for
        // band 0 and 304 for band 9.
        const int x = (2 * b + 1) * width / (2 * kNumberBits);
        // Byte 1 is green in both RGB and BGR order, and the bands are grey, so one channel is
        // enough.
        n = (n << 1) | (row[qsizetype(x) * bytesPerPixel + 1] > 128 ? 1 : 0);
    }
    return n;
}

QString makeTone(const FixtureDir &dir, const QString &name, double seconds, int frequency,
                 int sampleRate, int channels)
{
    const QString out = dir.file(name);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                         .arg(frequency).arg(sampleRate).arg(seconds),
                     QStringLiteral("-ac"), QString::number(channels), out};
    return runFfmpeg(args, out) ? out : QString();
}

QString makeImage(const FixtureDir &dir, const QString &name, int width, int height)
{
    const QString out = dir.file(name);
    // The source has no duration and would run on; the limit of one frame ends it.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=%1x%2:rate=1").arg(width).arg(height),
                     QStringLiteral("-frames:v"), QStringLiteral("1"), out};
    return runFfmpeg(args, out) ? out : QString();
}

QByteArray ffprobeJson(const QString &path)
{
    QByteArray out;
    if (!runTool(QStringLiteral("ffprobe"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                  QStringLiteral("json"), QStringLiteral("-show_streams"), QStringLiteral("-show_format"), path},
                 &out))
        return {};
    return out;
}

QString sourceDir()
{
    // Empty when the variable is not set.
    return qEnvironmentVariable("KORVANE_SOURCE_DIR");
}

} // namespace kvtest

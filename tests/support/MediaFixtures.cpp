#include "support/MediaFixtures.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kvtest {

FixtureDir::FixtureDir() : dir_(QDir::tempPath() + QStringLiteral("/korvane-test-XXXXXX")) {}

static bool runTool(const QString &program, const QStringList &args, QByteArray *out)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted(10000))
        return false;
    process.closeWriteChannel();
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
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
    args += {QStringLiteral("-c:v"), codec, QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    if (withAudio)
        args += {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ac"), QStringLiteral("2")};
    args += out;
    return runFfmpeg(args, out) ? out : QString();
}

QString makeNumberedVideo(const FixtureDir &dir, const QString &name, double seconds, int fps, int width, int height,
                          const QString &timeFilter)
{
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
    if (!timeFilter.isEmpty())
        args += {QStringLiteral("-fps_mode"), QStringLiteral("passthrough")};
    args += {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), out};
    return runFfmpeg(args, out) ? out : QString();
}

int frameNumberIn(const uchar *pixels, int width, int height, int bytesPerPixel, qsizetype bytesPerRow)
{
    if (!pixels || width < kNumberBits || height <= 0)
        return -1;
    const uchar *row = pixels + qsizetype(height / 2) * bytesPerRow;
    int n = 0;
    for (int b = 0; b < kNumberBits; ++b) {
        const int x = (2 * b + 1) * width / (2 * kNumberBits);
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
    return qEnvironmentVariable("KORVANE_SOURCE_DIR");
}

} // namespace kvtest

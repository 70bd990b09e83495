// Encoding speed: 1280x720 H.264 from RGBX bitmap contexts through LMFFMovieFileOutput against
// the ffmpeg command encoding the same frames (rawvideo rgb0 -> libx264 fast, Main, GOP 12,
// 8 Mbit/s) in the same run. Prints both times and their ratio (reference / ours; >= 0.9 is
// the target). With "dvd" as the third argument: 720x480 NTSC MPEG-2 in a DVD program stream
// as the DVD export writes it, against the ffmpeg command with the same encoder settings.
// Usage: bench_encode [frames] [work folder] [dvd]
#include "media/LMFFMovieFileOutput.h"
#include "platform/picture/BitmapContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

int kWidth = 1280;
int kHeight = 720;

// A moving picture: gradients and a sliding bar, so the encoder has real work.
void drawFrame(kv::BitmapContext &context, int index)
{
    uchar *p = context.data();
    for (int y = 0; y < kHeight; ++y) {
        uchar *row = p + qsizetype(y) * context.bytesPerRow();
        for (int x = 0; x < kWidth; ++x) {
            row[x * 4] = uchar((x + index * 3) & 255);
            row[x * 4 + 1] = uchar((y * 2 + index) & 255);
            row[x * 4 + 2] = uchar(((x ^ y) + index * 5) & 255);
            row[x * 4 + 3] = 255;
        }
        const int bar = (index * 16) % kWidth;
        for (int x = bar; x < std::min(kWidth, bar + 80); ++x)
            row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = 240;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const int frames = argc > 1 ? std::max(10, atoi(argv[1])) : 240;
    QTemporaryDir temp;
    const QString work = argc > 2 && argv[2][0] ? QString::fromLocal8Bit(argv[2]) : temp.path();
    const bool dvd = argc > 3 && QByteArray(argv[3]) == "dvd";
    if (dvd) {
        kWidth = 720;
        kHeight = 480;
    }
    QDir().mkpath(work);

    // The same frames for both encoders, made before timing.
    std::vector<std::shared_ptr<kv::BitmapContext>> contexts;
    QFile raw(work + QStringLiteral("/frames.rgb0"));
    if (!raw.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < frames; ++i) {
        auto context = kv::BitmapContext::create(kWidth, kHeight, kv::BitmapContext::Format::RGBX);
        drawFrame(*context, i);
        raw.write(reinterpret_cast<const char *>(context->data()), context->byteCount());
        contexts.push_back(context);
    }
    raw.close();

    auto runOurs = [&] {
        LMFFMovieFileOutput output;
        output.setPath(work + (dvd ? QStringLiteral("/ours.dvd") : QStringLiteral("/ours.mov")));
        LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
        format.width = kWidth;
        format.height = kHeight;
        format.framerate = dvd ? 30000 : 30;
        format.frameTime = dvd ? 1001 : 1;
        format.video_bitrate = 8000000;
        if (dvd) {
            format.video_codec = lm_get_codec_id_by_name(QStringLiteral("mpeg2"));
            format.aspect = 4.0f / 3.0f;
        }
        output.setMovieFormat(format);
        output.openVideo();
        if (!output.isVideoOpen() || !output.startOutput())
            return -1.0;
        QElapsedTimer timer;
        timer.start();
        for (const auto &context : contexts)
            output.writeCGContext(context.get());
        output.stopOutput();
        return timer.nsecsElapsed() / 1e9;
    };
    auto runReference = [&] {
        QElapsedTimer timer;
        timer.start();
        QProcess ffmpeg;
        QStringList args = {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                            QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb0"),
                            QStringLiteral("-s"), QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), QStringLiteral("-r"),
                            dvd ? QStringLiteral("30000/1001") : QStringLiteral("30"), QStringLiteral("-i"), raw.fileName()};
        if (dvd)
            args << QStringLiteral("-target") << QStringLiteral("ntsc-dvd") << QStringLiteral("-an") << QStringLiteral("-b:v")
                 << QStringLiteral("8000k") << QStringLiteral("-minrate") << QStringLiteral("8000k") << QStringLiteral("-maxrate")
                 << QStringLiteral("8000k") << QStringLiteral("-mbd") << QStringLiteral("rd") << QStringLiteral("-aspect")
                 << QStringLiteral("4:3") << work + QStringLiteral("/reference.mpg");
        else
            args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("fast")
                 << QStringLiteral("-profile:v") << QStringLiteral("main") << QStringLiteral("-g") << QStringLiteral("12")
                 << QStringLiteral("-b:v") << QStringLiteral("8M") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
                 << work + QStringLiteral("/reference.mov");
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
            return -1.0;
        return timer.nsecsElapsed() / 1e9;
    };

    // Alternate the two, three rounds each; keep the best of each.
    double ours = 1e9, reference = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double r = runReference();
        const double o = runOurs();
        if (r < 0 || o < 0) {
            std::fprintf(stderr, "encode bench: an encoder failed\n");
            return 1;
        }
        reference = std::min(reference, r);
        ours = std::min(ours, o);
    }
    std::printf("%s ", dvd ? "DVD MPEG-2" : "H.264");
    std::printf("encode %dx%d x %d frames: LMFFMovieFileOutput %.3f s (%.1f fps), ffmpeg %.3f s (%.1f fps)\n", kWidth,
                kHeight, frames, ours, frames / ours, reference, frames / reference);
    std::printf("ratio (ffmpeg time / ours): %.2f (target >= 0.90)\n", reference / ours);
    return 0;
}

// Decodes an H.264 clip to RGBA frames through the media engine's source, media and stream
// classes and compares the frame rate with the ffmpeg command doing the same decode and
// conversion (`ffmpeg -threads N -i clip -f rawvideo -pix_fmt rgba -y /dev/null`), in one run.
#include "media/LMFFMedia.h"
#include "media/LMFFMediaStream.h"
#include "media/LMMediaSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

// buffer -> buffersink(rgba): the conversion the picture pipeline makes of every decoded frame.
struct RgbaConverter {
    AVFilterGraph *graph = nullptr;
    AVFilterContext *src = nullptr;
    AVFilterContext *sink = nullptr;
    AVFrame *out = av_frame_alloc();

    ~RgbaConverter()
    {
        avfilter_graph_free(&graph);
        av_frame_free(&out);
    }

    bool build(const AVFrame *frame, AVRational timebase)
    {
        graph = avfilter_graph_alloc();
        char args[256];
        snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1", frame->width,
                 frame->height, frame->format, timebase.num, timebase.den);
        if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) < 0)
            return false;
        if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) < 0)
            return false;
        const enum AVPixelFormat formats[] = {AV_PIX_FMT_RGBA, AV_PIX_FMT_NONE};
        if (av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0)
            return false;
        if (avfilter_link(src, 0, sink, 0) < 0)
            return false;
        return avfilter_graph_config(graph, nullptr) >= 0;
    }

    int convert(AVFrame *frame)
    {
        if (av_buffersrc_write_frame(src, frame) < 0)
            return 0;
        int count = 0;
        while (av_buffersink_get_frame(sink, out) >= 0) {
            ++count;
            av_frame_unref(out);
        }
        return count;
    }
};

// Frames per second of our decode + conversion.
double engineFps(const QString &clip, int *framesOut)
{
    auto medias = LMMediaSource::mediaWithPath(clip)->createMedias();
    if (medias.isEmpty() || !medias[0]->hasVideo())
        return 0;
    auto media = medias[0];
    auto stream = media->videoStream();
    RgbaConverter converter;
    QElapsedTimer timer;
    timer.start();
    media->seek(0);
    int frames = 0;
    bool built = false;
    // The seek already decoded the first picture.
    if (stream->frame()->data[0]) {
        built = converter.build(stream->frame(), stream->timebase());
        frames += converter.convert(stream->frame());
    }
    while (media->forwardStream(stream.get())) {
        if (!stream->hasFrame())
            continue;
        if (!built && !(built = converter.build(stream->frame(), stream->timebase())))
            return 0;
        frames += converter.convert(stream->frame());
    }
    const double elapsed = timer.nsecsElapsed() / 1e9;
    *framesOut = frames;
    return elapsed > 0 ? frames / elapsed : 0;
}

double ffmpegFps(const QString &clip, int threads, int frames)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {"-nostdin", "-hide_banner", "-loglevel", "error", "-threads",
                                              QString::number(threads), "-i", clip, "-f", "rawvideo", "-pix_fmt",
                                              "rgba", "-y", "/dev/null"});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return 0;
    const double elapsed = timer.nsecsElapsed() / 1e9;
    return elapsed > 0 ? frames / elapsed : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s clip.mp4 [threads] [rounds]\n", argv[0]);
        return 2;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);
    const int threads = argc > 2 ? atoi(argv[2]) : 4;
    const int rounds = argc > 3 ? atoi(argv[3]) : 3;
    LMFFMediaStream::setVideoDecoderThreads(threads);

    double bestEngine = 0, bestFfmpeg = 0;
    int frames = 0;
    for (int round = 0; round < rounds; ++round) {
        // Alternate so that both see the same machine load.
        int count = 0;
        const double engine = engineFps(clip, &count);
        if (count <= 0) {
            fprintf(stderr, "decode failed\n");
            return 1;
        }
        frames = count;
        const double reference = ffmpegFps(clip, threads, frames);
        if (reference <= 0) {
            fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
        bestEngine = std::max(bestEngine, engine);
        bestFfmpeg = std::max(bestFfmpeg, reference);
        printf("round %d: engine %.1f fps, ffmpeg %.1f fps\n", round + 1, engine, reference);
    }
    printf("decode to RGBA, %d frames, %d threads: engine %.1f fps, ffmpeg %.1f fps, ratio %.2f (target >= 0.90)\n",
           frames, threads, bestEngine, bestFfmpeg, bestEngine / bestFfmpeg);
    return 0;
}

// Picture requests land on the frame shown at the asked time, whether the media gets there by a
// seek or by decoding forward, over several containers and codecs. Every fixture frame carries
// its own number as eight black or white columns (bit k in column k), and a plain decode of the
// whole file tells which frame is shown when.
#include "media/LMFFMedia.h"
#include "media/LMFFMediaStream.h"
#include "media/LMFFMovie.h"
#include "media/LMMediaSource.h"
#include "MediaTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

using namespace mediatest;

namespace {

constexpr int64_t kSecond = 1000000;
constexpr double kClipSeconds = 3.0;

// Frame n shows its number in binary: column k (of eight) is white when bit k is set. Drawn
// small and enlarged without smoothing (drawing at full size is slow).
const QString kNumberedFrames = QStringLiteral(
    "nullsrc=s=16x16:r=%3:d=%4,format=gray,"
    "geq=lum='if(mod(floor(N/pow(2\\,floor(X*8/W)))\\,2)\\,235\\,16)',scale=%1:%2:flags=neighbor");

struct Fixture {
    const char *name;
    const char *file;
    QStringList output; // ffmpeg output options
    int width;
    int height;
    const char *rate;
    bool withAudio;
};

QString makeNumberedClip(const kvtest::FixtureDir &dir, const Fixture &fixture)
{
    QStringList args{"-f", "lavfi", "-i",
                     kNumberedFrames.arg(fixture.width).arg(fixture.height).arg(fixture.rate).arg(kClipSeconds)};
    if (fixture.withAudio)
        args += {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kClipSeconds)};
    return ffmpeg(dir, fixture.file, args + fixture.output);
}

// The number a luma row shows (row of `width` samples).
int numberOfRow(const uint8_t *row, int width, int step)
{
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int x = (2 * bit + 1) * width / 16;
        if (row[x * step] > 128)
            number |= 1 << bit;
    }
    return number;
}

int numberOfFrame(const AVFrame *frame)
{
    if (!frame || !frame->data[0])
        return -1;
    return numberOfRow(frame->data[0] + (frame->height / 2) * frame->linesize[0], frame->width, 1);
}

int numberOfImage(const QImage &image)
{
    if (image.isNull())
        return -1;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    return numberOfRow(gray.constScanLine(gray.height() / 2), gray.width(), 1);
}

// What a plain decode from the start shows: the container's start time and, for every frame in
// display order, its time (microseconds, container clock) and number.
struct Truth {
    int64_t start = 0;
    std::vector<std::pair<int64_t, int>> frames;

    // The number shown at media time t: the last frame whose time is not after it (the first
    // frame before any has begun).
    int numberAt(int64_t t) const
    {
        int number = frames.empty() ? -1 : frames.front().second;
        for (const auto &[time, n] : frames) {
            if (time > start + t)
                break;
            number = n;
        }
        return number;
    }
    int64_t lastTime() const { return frames.empty() ? 0 : frames.back().first - start; }
};

Truth decodeAll(const QString &path)
{
    Truth truth;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return truth;
    avformat_find_stream_info(format, nullptr);
    truth.start = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVCodecContext *codec = nullptr;
    if (index >= 0) {
        const AVStream *stream = format->streams[index];
        codec = avcodec_alloc_context3(avcodec_find_decoder(stream->codecpar->codec_id));
        avcodec_parameters_to_context(codec, stream->codecpar);
        codec->pkt_timebase = stream->time_base;
        codec->thread_count = 1;
        avcodec_open2(codec, codec->codec, nullptr);
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) >= 0) {
            const AVRational tb = format->streams[index]->time_base;
            truth.frames.emplace_back(av_rescale_q(frame->best_effort_timestamp, tb, AV_TIME_BASE_Q),
                                      numberOfFrame(frame));
            av_frame_unref(frame);
        }
    };
    while (codec && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0)
            receive();
        av_packet_unref(packet);
    }
    if (codec) {
        avcodec_send_packet(codec, nullptr);
        receive();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return truth;
}

const std::vector<Fixture> &fixtures()
{
    static const std::vector<Fixture> list{
        // x264 with B-frames and a keyframe each second.
        {"H264Mp4", "clip.mp4", {"-c:v", "libx264", "-g", "30", "-bf", "2", "-pix_fmt", "yuv420p"}, 320, 240, "30",
         false},
        // A DVD program stream: the container starts before the first picture, packets of the
        // picture stream are split in 2048-byte packs, and B-frames are reordered.
        {"Mpeg2ProgramStream", "clip.dvd", {"-target", "ntsc-dvd", "-bf", "2", "-aspect", "4:3"}, 720, 480,
         "30000/1001", true},
        // MPEG-4 part 2 in AVI: packets carry no presentation time, only a frame count.
        {"Mpeg4Avi", "clip.avi", {"-c:v", "mpeg4", "-q:v", "3", "-g", "12"}, 320, 240, "25", false},
    };
    return list;
}

class MediaSeek : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        fixture_ = fixtures()[size_t(GetParam())];
        path_ = makeNumberedClip(dir_, fixture_);
        ASSERT_FALSE(path_.isEmpty()) << fixture_.name;
        truth_ = decodeAll(path_);
        ASSERT_GE(truth_.frames.size(), 60u);
        // The fixture itself is sound: frames are numbered 0, 1, 2... in display order.
        for (size_t i = 0; i < truth_.frames.size(); ++i)
            ASSERT_EQ(truth_.frames[i].second, int(i % 256)) << i;
    }

    std::shared_ptr<LMFFMedia> videoMedia()
    {
        for (const auto &media : LMMediaSource::mediaWithPath(path_)->createMedias()) {
            if (media->hasVideo())
                return media;
        }
        return nullptr;
    }

    kvtest::FixtureDir dir_;
    Fixture fixture_;
    QString path_;
    Truth truth_;
};

// A request and whether a seek to its time comes before it.
struct Request {
    int64_t time;
    bool seek;
};

std::vector<Request> requests(const Truth &truth)
{
    const int64_t nearEnd = truth.lastTime() - 40000;
    return {
        {0, true},
        {200000, true},
        {1000000, true},
        {nearEnd, true},
        // Without seeks: forward in small steps, then a jump of 1.5 s, then back.
        {0, true},
        {100000, false},
        {200000, false},
        {1700000, false},
        {1733000, false},
        {500000, false},
        // Far ahead without a seek, then to the end and beyond it.
        {2600000, false},
        {nearEnd, false},
        {truth.lastTime() + kSecond, false},
    };
}

TEST_P(MediaSeek, MediaGivesTheFrameShownAtEachTime)
{
    const auto media = videoMedia();
    ASSERT_TRUE(media);
    for (const Request &request : requests(truth_)) {
        if (request.seek)
            media->seek(request.time);
        const int shown = numberOfFrame(media->videoFrameAtTime(request.time));
        EXPECT_EQ(shown, truth_.numberAt(request.time))
            << fixture_.name << " at " << request.time << (request.seek ? " after a seek" : " reading on");
    }
}

TEST_P(MediaSeek, ThumbnailsAndPicturesOfTheMovie)
{
    auto movie = LMFFMovie::create();
    movie->openMedias(LMMediaSource::mediaWithPath(path_)->createMedias());
    const QSizeF size(fixture_.width, fixture_.height);
    for (const int64_t time : {int64_t(0), int64_t(200000), int64_t(1000000), int64_t(1700000),
                               truth_.lastTime() - 40000}) {
        EXPECT_EQ(numberOfImage(movie->thumbnailAtTime(time, size)), truth_.numberAt(time))
            << fixture_.name << " thumbnail at " << time;
    }

    // Pictures for a playing clock: the movie positioned once, then asked for later times.
    class Provider : public MovieImageProvider {
    public:
        LMMutableData buffer = std::make_shared<QByteArray>();
        LMFFVideoFormat format{};
        bool answersMovieFormatSize() const override { return true; }
        LMMutableData movieFormatSize(LMFFMovie *, LMFFVideoFormat f, qsizetype size) override
        {
            format = f;
            buffer->resize(size);
            return buffer;
        }
        int number() const
        {
            if (format.width <= 0 || format.height <= 0 || buffer->isEmpty())
                return -1;
            const qsizetype stride = buffer->size() / format.height;
            const auto *row = reinterpret_cast<const uint8_t *>(buffer->constData()) + stride * (format.height / 2);
            return numberOfRow(row, format.width, 4); // the red of RGBA
        }
    } provider;
    movie->setCurrentTime(200000);
    movie->flushOperation();
    for (const int64_t time : {int64_t(200000), int64_t(266000), int64_t(1766000), int64_t(1800000)}) {
        movie->decodeImageAtTimeProvider(time, &provider);
        EXPECT_EQ(provider.number(), truth_.numberAt(time)) << fixture_.name << " picture at " << time;
    }
}

INSTANTIATE_TEST_SUITE_P(LMFFMedia, MediaSeek, ::testing::Range(0, int(fixtures().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(fixtures()[size_t(info.param)].name);
                         });

} // namespace

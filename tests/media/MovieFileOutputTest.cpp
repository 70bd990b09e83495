// The movie file output: containers, codecs and settings checked with ffprobe, pictures and
// sound decoded back with ffmpeg, and the time stamps it gives.
#include "media/LMFFMovieFileOutput.h"

#include "media/LMFFAudioResample.h"
#include "media/LMFFImageColorspaceConverter.h"
#include "platform/picture/BitmapContext.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"
#include "support/WriteLimits.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

using encodetest::number;

namespace {

LMFFMovieFileOutputFormat movFormat(int width, int height, int framerate = 30)
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = width;
    format.height = height;
    format.framerate = framerate;
    format.frameTime = 1;
    format.video_bitrate = 2000000;
    return format;
}

void fill(kv::BitmapContext &context, uint8_t r, uint8_t g, uint8_t b)
{
    uchar *p = context.data();
    for (qsizetype i = 0; i < context.byteCount(); i += 4) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
        p[i + 3] = 255;
    }
}

std::vector<float> tone(int frames, double frequency = 440.0, float amplitude = 0.5f)
{
    std::vector<float> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] = amplitude * float(std::sin(2 * M_PI * frequency * i / 44100.0));
    return samples;
}

} // namespace

// A .mov is H.264 Main in yuv420p with AAC, and the colours come back as written (red stays
// red: no red/blue swap).
TEST(MovieFileOutput, MovIsH264MainWithAacAndKeepsColours)
{
    kvtest::FixtureDir dir;
    const QString path = dir.file(QStringLiteral("out.mov"));
    LMFFMovieFileOutput output;
    output.setPath(path);
    output.setMovieFormat(movFormat(160, 96));
    output.openVideo();
    output.openAudio();
    ASSERT_TRUE(output.isVideoOpen());
    ASSERT_TRUE(output.isAudioOpen());
    ASSERT_TRUE(output.startOutput());
    auto context = output.createCGContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->width(), 160);
    const std::vector<float> sound = tone(44100);
    for (int i = 0; i < 30; ++i) {
        if (i < 10)
            fill(*context, 220, 20, 20);
        else if (i < 20)
            fill(*context, 20, 20, 220);
        else
            fill(*context, 20, 200, 20);
        output.writeCGContext(context.get());
        output.writeSample(sound.data() + size_t(i) * 1470 * 2, 1470);
    }
    output.stopOutput();
    EXPECT_FALSE(output.isMovieOpen());

    const auto probe = encodetest::probe(path);
    ASSERT_TRUE(probe.ok());
    const auto video = probe.stream(QStringLiteral("video"));
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(video.value("profile").toString(), "Main");
    EXPECT_EQ(video.value("pix_fmt").toString(), "yuv420p");
    EXPECT_EQ(number(video, "nb_frames"), 30);
    EXPECT_NEAR(number(video, "duration"), 1.0, 0.001);
    const auto audio = probe.stream(QStringLiteral("audio"));
    EXPECT_EQ(audio.value("codec_name").toString(), "aac");
    EXPECT_EQ(number(audio, "sample_rate"), 44100);
    EXPECT_NEAR(number(audio, "duration"), 1.0, 0.03);

    const QByteArray rgb = encodetest::decodeRgb(path, 30);
    ASSERT_EQ(rgb.size(), 30 * 160 * 96 * 3);
    auto centre = [&](int frame, int channel) {
        return uint8_t(rgb[frame * 160 * 96 * 3 + (48 * 160 + 80) * 3 + channel]);
    };
    EXPECT_GT(centre(5, 0), 180);
    EXPECT_LT(centre(5, 2), 60);
    EXPECT_LT(centre(15, 0), 60);
    EXPECT_GT(centre(15, 2), 180);
    EXPECT_GT(centre(25, 1), 160);
}

// ".m4a" and ".M4R" are written by the iPod muxer (brand "M4A "); both hold AAC.
TEST(MovieFileOutput, M4aAndCapitalM4rUseTheIpodMuxer)
{
    kvtest::FixtureDir dir;
    for (const QString &name : {QStringLiteral("song.m4a"), QStringLiteral("ring.M4R")}) {
        const QString path = dir.file(name);
        LMFFMovieFileOutput output;
        output.setPath(path);
        output.openAudio();
        ASSERT_TRUE(output.isAudioOpen()) << name.toStdString();
        EXPECT_FALSE(output.isVideoOpen());
        EXPECT_STREQ(output.formatContext()->oformat->name, "ipod");
        ASSERT_TRUE(output.startOutput());
        const std::vector<float> sound = tone(22050);
        output.writeSample(sound.data(), 22050);
        output.stopOutput();
        const auto probe = encodetest::probe(path);
        ASSERT_TRUE(probe.ok()) << name.toStdString();
        EXPECT_EQ(probe.format.value("tags").toObject().value("major_brand").toString(), "M4A ");
        EXPECT_EQ(probe.stream(QStringLiteral("audio")).value("codec_name").toString(), "aac");
    }
}

TEST(MovieFileOutput, UnknownExtensionOpensNothing)
{
    kvtest::FixtureDir dir;
    LMFFMovieFileOutput output;
    output.setPath(dir.file(QStringLiteral("file.nosuchcontainer")));
    output.setMovieFormat(movFormat(64, 64));
    output.openVideo();
    output.openAudio();
    EXPECT_FALSE(output.isMovieOpen());
    EXPECT_FALSE(output.isVideoOpen());
    EXPECT_FALSE(output.isAudioOpen());
    EXPECT_FALSE(output.startOutput());
}

// A failed start (the folder does not exist) frees the encoders and the container at once.
TEST(MovieFileOutput, FailedStartFreesEverything)
{
    kvtest::FixtureDir dir;
    LMFFMovieFileOutput output;
    output.setPath(dir.file(QStringLiteral("missing/folder/out.mov")));
    output.setMovieFormat(movFormat(64, 64));
    output.openVideo();
    output.openAudio();
    ASSERT_TRUE(output.isVideoOpen());
    EXPECT_FALSE(output.startOutput());
    EXPECT_FALSE(output.isMovieOpen());
    EXPECT_FALSE(output.isVideoOpen());
    EXPECT_FALSE(output.isAudioOpen());
    output.writeCGContext(nullptr); // harmless after the failure
    output.stopOutput();
}

// 2500 frames into AAC (frame size 1024): two frames now, 452 wait; the rest is padded and
// written at the stop, so the file lasts the whole 2500 frames. A PCM encoder (frame size 0)
// gets frames of 1024.
TEST(MovieFileOutput, AudioFramesAndTheLastPartialFrame)
{
    kvtest::FixtureDir dir;
    struct Case {
        QString name;
        int codec;
    };
    for (const Case &c : {Case{QStringLiteral("a.m4a"), 0}, Case{QStringLiteral("a.wav"), int(AV_CODEC_ID_PCM_S16LE)}}) {
        const QString path = dir.file(c.name);
        LMFFMovieFileOutput output;
        output.setPath(path);
        LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
        format.audio_codec = c.codec;
        output.setMovieFormat(format);
        output.openAudio();
        ASSERT_TRUE(output.isAudioOpen());
        ASSERT_TRUE(output.startOutput());
        const std::vector<float> sound = tone(2500);
        output.writeSample(sound.data(), 2500);
        EXPECT_EQ(output.audio_pts(), 2048) << c.name.toStdString();
        EXPECT_EQ(output.resample()->outputSamples(), 452);
        output.stopOutput();
        EXPECT_EQ(output.audio_pts(), 2500);
        // The file lasts the 2500 frames (AAC: to within a few samples of its padding).
        const double seconds = number(encodetest::probe(path).stream(QStringLiteral("audio")), "duration");
        EXPECT_NEAR(seconds * 44100.0, 2500.0, c.codec ? 0.5 : 40.0) << c.name.toStdString();
    }
}

// Picture time stamps: with frame rate 6000 and frame time 1, a context lasting 200 advances
// the next picture by 200 ticks; a plain picture by one tick.
TEST(MovieFileOutput, PictureDurationsInTicks)
{
    kvtest::FixtureDir dir;
    LMFFMovieFileOutput output;
    output.setPath(dir.file(QStringLiteral("ticks.mov")));
    output.setMovieFormat(movFormat(64, 48, 6000));
    output.openVideo();
    ASSERT_TRUE(output.isVideoOpen());
    ASSERT_TRUE(output.startOutput());
    auto context = output.createCGContext();
    output.writeCGContext(context.get(), 200);
    EXPECT_EQ(output.video_pts(), 200);
    output.writeCGContext(context.get());
    EXPECT_EQ(output.video_pts(), 201);
    output.stopOutput();
}

// A picture that never converted (the first context has the wrong size) is written black,
// never as an empty frame that would end the encoder: every later picture is still encoded.
TEST(MovieFileOutput, UnconvertedPictureIsWrittenBlack)
{
    kvtest::FixtureDir dir;
    const QString path = dir.file(QStringLiteral("black.mov"));
    LMFFMovieFileOutput output;
    output.setPath(path);
    output.setMovieFormat(movFormat(64, 48));
    output.openVideo();
    ASSERT_TRUE(output.startOutput());
    auto wrong = kv::BitmapContext::create(32, 32, kv::BitmapContext::Format::RGBX);
    fill(*wrong, 255, 255, 255);
    output.writeCGContext(wrong.get());
    auto right = output.createCGContext();
    fill(*right, 250, 250, 250);
    for (int i = 0; i < 9; ++i)
        output.writeCGContext(right.get());
    output.stopOutput();
    EXPECT_EQ(number(encodetest::probe(path).stream(QStringLiteral("video")), "nb_frames"), 10);
    const QByteArray rgb = encodetest::decodeRgb(path, 10);
    ASSERT_EQ(rgb.size(), 10 * 64 * 48 * 3);
    EXPECT_LT(uint8_t(rgb[(24 * 64 + 32) * 3]), 30);                 // first: black
    EXPECT_GT(uint8_t(rgb[9 * 64 * 48 * 3 + (24 * 64 + 32) * 3]), 220); // last: white
}

// Stopping after no picture and no sound still writes a readable file.
TEST(MovieFileOutput, StopWithoutPicturesWritesValidTrailer)
{
    kvtest::FixtureDir dir;
    const QString path = dir.file(QStringLiteral("empty.mov"));
    LMFFMovieFileOutput output;
    output.setPath(path);
    output.setMovieFormat(movFormat(64, 48));
    output.openVideo();
    output.openAudio();
    ASSERT_TRUE(output.startOutput());
    output.stopOutput();
    EXPECT_TRUE(encodetest::probe(path).ok());
}

namespace {

// Writes a DVD program stream of `seconds` with MPEG-2 720x480 and AC-3 48 kHz 448 kbit/s.
QString writeDvd(const kvtest::FixtureDir &dir, const QString &name, float aspect, int framerate, int frameTime,
                 double seconds)
{
    const QString path = dir.file(name);
    LMFFMovieFileOutput output;
    output.setPath(path);
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = 720;
    format.height = 480;
    format.framerate = framerate;
    format.frameTime = frameTime;
    format.aspect = aspect;
    format.video_codec = AV_CODEC_ID_MPEG2VIDEO;
    format.video_bitrate = 6000000;
    format.audio_codec = AV_CODEC_ID_AC3;
    format.sample_rate = 48000;
    format.audio_bitrate = 448000;
    output.setMovieFormat(format);
    output.openVideo();
    output.openAudio();
    if (!output.isVideoOpen() || !output.isAudioOpen() || !output.startOutput())
        return {};
    auto context = output.createCGContext();
    const int frames = int(seconds * framerate / frameTime);
    const std::vector<float> sound = tone(44100 * 2);
    for (int i = 0; i < frames; ++i) {
        fill(*context, 40, 90, 160);
        for (int y = 200; y < 280; ++y)
            std::memset(context->data() + y * context->bytesPerRow() + i * 8, 255, 64);
        output.writeCGContext(context.get());
        const int audioFrames = int(44100.0 * frameTime / framerate);
        output.writeSample(sound.data() + size_t(i % 30) * 1400 * 2, audioFrames);
    }
    output.stopOutput();
    return path;
}

int gopSpacing(const QStringList &types)
{
    int first = types.indexOf(QStringLiteral("I"));
    int second = types.indexOf(QStringLiteral("I"), first + 1);
    return first < 0 || second < 0 ? -1 : second - first;
}

} // namespace

// ".dvd": MPEG-2 720x480 with the aspect's SAR, GOP 18 (NTSC) or 15 (25 fps), AC-3 48 kHz at
// 448 kbit/s in a DVD program stream with navigation packets, which dvdauthor accepts.
TEST(MovieFileOutput, DvdProgramStream)
{
    kvtest::FixtureDir dir;
    const QString wide = writeDvd(dir, QStringLiteral("wide.dvd"), 16.0f / 9.0f, 30000, 1001, 1.6);
    ASSERT_FALSE(wide.isEmpty());
    const auto probe = encodetest::probe(wide);
    ASSERT_TRUE(probe.ok());
    const auto video = probe.stream(QStringLiteral("video"));
    EXPECT_EQ(video.value("codec_name").toString(), "mpeg2video");
    EXPECT_EQ(number(video, "width"), 720);
    EXPECT_EQ(number(video, "height"), 480);
    EXPECT_EQ(video.value("sample_aspect_ratio").toString(), "32:27");
    const auto audio = probe.stream(QStringLiteral("audio"));
    EXPECT_EQ(audio.value("codec_name").toString(), "ac3");
    EXPECT_EQ(number(audio, "sample_rate"), 48000);
    EXPECT_EQ(number(audio, "bit_rate"), 448000);
    EXPECT_EQ(gopSpacing(encodetest::pictureTypes(wide)), 18);
    // Navigation packs: private stream 2 (00 00 01 BF).
    const QByteArray bytes = encodetest::readFile(wide);
    EXPECT_GE(bytes.count(QByteArray("\x00\x00\x01\xBF", 4)), 4);

    int exitCode = -1;
    const QString authored = dir.file(QStringLiteral("author"));
    QProcess author;
    author.start(QStringLiteral("dvdauthor"), {QStringLiteral("-o"), authored, QStringLiteral("-t"), wide});
    ASSERT_TRUE(author.waitForFinished(60000));
    exitCode = author.exitCode();
    EXPECT_EQ(exitCode, 0) << author.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo(authored + QStringLiteral("/VIDEO_TS/VTS_01_1.VOB")).isFile());

    const QString pal = writeDvd(dir, QStringLiteral("pal.dvd"), 4.0f / 3.0f, 25, 1, 1.4);
    ASSERT_FALSE(pal.isEmpty());
    EXPECT_EQ(encodetest::probe(pal).stream(QStringLiteral("video")).value("sample_aspect_ratio").toString(), "8:9");
    EXPECT_EQ(gopSpacing(encodetest::pictureTypes(pal)), 15);
}

// A write that fails on the way (here: past a file-size limit) is not a success: the output
// says so with the cause, stops writing, and removes the broken file when stopped.
TEST(MovieFileOutput, FailedWriteIsReportedAndTheFileRemoved)
{
    kvtest::FixtureDir dir;
    LMFFMovieFileOutputFormat dvd = movFormat(720, 480);
    dvd.video_codec = AV_CODEC_ID_MPEG2VIDEO;
    dvd.video_bitrate = 8000000;
    dvd.audio_codec = AV_CODEC_ID_AC3;
    dvd.sample_rate = 48000;
    dvd.audio_bitrate = 448000;
    struct Case {
        const char *name;
        LMFFMovieFileOutputFormat format;
    };
    for (const Case &c : {Case{"out.mov", movFormat(640, 360)}, Case{"out.dvd", dvd}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QLatin1String(c.name));
        LMFFMovieFileOutput output;
        output.setPath(path);
        output.setMovieFormat(c.format);
        output.openVideo();
        output.openAudio();
        ASSERT_TRUE(output.startOutput());
        auto context = output.createCGContext();
        const std::vector<float> sound = tone(44100);
        bool stopped;
        int written = 0;
        uint32_t noise = 2463534242u;
        {
            kvtest::FileSizeLimit limit(200 * 1024);
            // Changing noise: no encoder squeezes it below the bit rate.
            for (; written < 150 && !output.hasFailed(); ++written) {
                for (qsizetype i = 0; i < context->byteCount(); ++i) {
                    noise ^= noise << 13;
                    noise ^= noise >> 17;
                    noise ^= noise << 5;
                    context->data()[i] = uchar(noise);
                }
                output.writeCGContext(context.get());
                output.writeSample(sound.data(), 1470);
            }
            stopped = output.stopOutput();
        }
        EXPECT_LT(written, 150) << "the failure was seen only at the end";
        EXPECT_FALSE(stopped);
        EXPECT_TRUE(output.hasFailed());
        EXPECT_TRUE(output.errorString().contains(QLatin1String("File too large"))) << output.errorString().toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

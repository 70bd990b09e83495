// The timeline converter end to end with a synthetic timeline: pictures that carry their frame
// number as a row of black and white blocks, and sound pieces of generated clicks and tones.
// Outputs are read back with the ffmpeg command. Each test runs with a private cache folder,
// so the export's temporary folders can be checked and never meet another test's.
#include "conversion/FileManagerExtention.h"
#include "export/TimelineConverter.h"
#include "export/TimelineOutputMovie.h"
#include "export/TimelineOutputMusicItem.h"
#include "export/TimelineConverterDelegate.h"
#include "conversion/VCVideoConverter.h"
#include "media/LMFFMovieFileOutput.h"
#include "platform/foundation/FileOps.h"

#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"
#include "support/WriteLimits.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <mutex>

using encodetest::number;

namespace {

constexpr int kBits = 10; // frame numbers up to 1023

// A timeline made of records in the test: its length, a picture per time and sound pieces.
class SyntheticTimeline : public TimelineConverterDelegate {
public:
    double duration = 1.0;
    int fps = 30;
    QList<std::shared_ptr<TimelineOutputMusicItem>> pieces;
    std::function<void(double)> onPicture; // called on the frame thread before each picture
    std::atomic<int> pictures{0};

    double videoDuration() override { return duration; }

    // Frame n shows n in binary: kBits vertical bands, white for 1, black for 0, most
    // significant bit on the left.
    kv::Picture getVideoImageAtTime(double time) override
    {
        ++pictures;
        if (onPicture)
            onPicture(time);
        const int n = int(std::lround(time * fps));
        const int w = 320, h = 32;
        QByteArray pixels(w * h * 4, char(0));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int bit = kBits - 1 - x * kBits / w;
                const char v = ((n >> bit) & 1) ? char(255) : char(0);
                char *p = pixels.data() + (y * w + x) * 4;
                p[0] = p[1] = p[2] = v;
                p[3] = char(255);
            }
        }
        return kv::Picture::fromPixels(pixels, w, h, w * 4, kv::PixelLayout::RGBA, kv::AlphaMode::Ignored);
    }

    QList<std::shared_ptr<TimelineOutputMusicItem>> getMusicItemArrays() override { return pieces; }

    void addPiece(const QString &path, double start, double mediaStart, double mediaDuration, float volume = 1.0f)
    {
        auto item = std::make_shared<TimelineOutputMusicItem>();
        item->setPath(path);
        item->setStart(start);
        item->setMediaStart(mediaStart);
        item->setMediaDuration(mediaDuration);
        item->setVolume(volume);
        pieces.append(item);
    }
};

// 16-bit stereo WAV at 44100 Hz: silence with one full-scale click (2 ms) at each time.
QString writeClicks(const QString &path, double seconds, const QList<double> &clicks)
{
    const int rate = 44100;
    const int frames = int(seconds * rate);
    std::vector<qint16> samples(size_t(frames) * 2, 0);
    for (double t : clicks) {
        const int at = int(std::lround(t * rate));
        for (int i = at; i < std::min(frames, at + 88); ++i)
            samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] = 30000;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = quint32(samples.size() * 2);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(rate) << quint32(rate * 4) << quint16(4) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    out.writeRawData(reinterpret_cast<const char *>(samples.data()), int(dataBytes));
    return path;
}

class TimelineConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cache_.isValid());
        oldCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache_.path().toLocal8Bit());
        oldHelpers_ = qgetenv("KORVANE_HELPER_DIR");
    }
    void TearDown() override
    {
        qputenv("XDG_CACHE_HOME", oldCache_);
        restoreHelpers();
    }
    void restoreHelpers() { qputenv("KORVANE_HELPER_DIR", oldHelpers_); }

    static LMFFMovieFileOutputFormat format(int width, int height, int fps)
    {
        LMFFMovieFileOutputFormat f = lm_get_default_movie_file_ouput_format();
        f.width = width;
        f.height = height;
        f.framerate = fps;
        f.frameTime = 1;
        f.video_bitrate = 4000000;
        return f;
    }

    // Starts the export and lets the main loop run until it has ended; the progress seen on
    // the way is kept. False when it did not start or did not end in time.
    bool runExport(const std::shared_ptr<TimelineConverter> &converter, const QString &path,
                   const std::function<void()> &onPoll = {}, int timeoutMs = 180000)
    {
        progress.clear();
        if (!converter->exportToFile(path))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!converter->isConvertFinished() && timer.elapsed() < timeoutMs) {
            progress.append(converter->progress());
            if (onPoll)
                onPoll();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        progress.append(converter->progress());
        return converter->isConvertFinished();
    }

    // The export's own temporary folders are gone and the video converter left no file
    // beside the movie's place.
    void expectNoTemporaries() const
    {
        const QString tmp = cache_.path() + QStringLiteral("/org.korvane.studio/tmp");
        EXPECT_FALSE(QFileInfo::exists(tmp + QStringLiteral("/CONVERT_TEMP_PATH_PREFIX")));
        EXPECT_FALSE(QFileInfo::exists(tmp + QStringLiteral("/CONVERT_AUDIO_TEMP_PATH_PREFIX")));
        EXPECT_TRUE(QDir(fixtures.path()).entryList({QStringLiteral("*vc-video-converter-temp*")}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(tmp + QStringLiteral("/Video--Joiner--Temp")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A helper folder holding a stand-in joiner made of a shell script.
    QString fakeJoiner(const QByteArray &script)
    {
        const QString dir = fixtures.file(QStringLiteral("helpers"));
        QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/QTMovieHelperTask"));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return dir;
    }

    kvtest::FixtureDir fixtures;
    QList<double> progress;

private:
    QTemporaryDir cache_;
    QByteArray oldCache_;
    QByteArray oldHelpers_;
};

// The frame number each decoded picture shows (its bands read at mid-height).
QList<int> readFrameNumbers(const QByteArray &rgb, int width, int height)
{
    QList<int> numbers;
    const qsizetype frameBytes = qsizetype(width) * height * 3;
    for (qsizetype offset = 0; offset + frameBytes <= rgb.size(); offset += frameBytes) {
        int n = 0;
        for (int b = 0; b < kBits; ++b) {
            const int x = (2 * b + 1) * width / (2 * kBits);
            const uchar v = uchar(rgb[offset + (qsizetype(height / 2) * width + x) * 3 + 1]);
            n = (n << 1) | (v > 128 ? 1 : 0);
        }
        numbers.append(n);
    }
    return numbers;
}

// The first frame at or after `from` (frames) whose left channel passes the level.
qsizetype firstLoud(const std::vector<float> &stereo, qsizetype from, float level)
{
    for (qsizetype i = from; i < qsizetype(stereo.size() / 2); ++i) {
        if (std::fabs(stereo[size_t(i) * 2]) > level)
            return i;
    }
    return -1;
}

} // namespace

// 10 s at 1280x720 and 30 fps: exactly 300 pictures, each the one asked for in order; the
// clicks of the music land within one audio block (1024 frames) of their times; the
// progress only rises and ends at 1.0; nothing temporary is left.
TEST_F(TimelineConverterTest, TenSecondsGiveEveryFrameInOrderWithTheClicksInPlace)
{
    const QList<double> clicks{1.0, 4.5, 7.25};
    const QString music = writeClicks(fixtures.file(QStringLiteral("clicks.wav")), 10.0, clicks);
    ASSERT_FALSE(music.isEmpty());
    SyntheticTimeline timeline;
    timeline.duration = 10.0;
    timeline.fps = 30;
    timeline.addPiece(music, 0.0, 0.0, 10.0);
    auto converter = std::make_shared<TimelineConverter>();
    converter->setDelegate(&timeline);
    converter->setFormat(format(1280, 720, 30));
    const QString out = fixtures.file(QStringLiteral("out/timeline.mov"));
    ASSERT_TRUE(runExport(converter, out));
    EXPECT_FALSE(converter->isFailed()) << converter->errorString().toStdString();
    ASSERT_TRUE(QFileInfo(out).isFile());

    const auto probe = encodetest::probe(out);
    const auto video = probe.stream(QStringLiteral("video"));
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(number(video, "width"), 1280);
    EXPECT_EQ(number(video, "height"), 720);
    EXPECT_EQ(probe.stream(QStringLiteral("audio")).value("codec_name").toString(), "aac");

    const QList<int> numbers = readFrameNumbers(encodetest::decodeRgb(out, 400), 1280, 720);
    ASSERT_EQ(numbers.size(), 300);
    for (int i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], i) << "picture " << i;
    EXPECT_EQ(timeline.pictures.load(), 300);

    const std::vector<float> sound = encodetest::decodeSamples(out);
    qsizetype from = 0;
    for (double t : clicks) {
        const qsizetype at = firstLoud(sound, from, 0.3f);
        ASSERT_GE(at, 0) << "no click at " << t;
        EXPECT_NEAR(double(at), t * 44100, 1024.0) << "click at " << t;
        from = at + 4410;
    }
    EXPECT_LT(firstLoud(sound, from, 0.3f), 0) << "an extra click";

    ASSERT_FALSE(progress.isEmpty());
    for (int i = 1; i < progress.size(); ++i)
        ASSERT_GE(progress[i], progress[i - 1]) << "at poll " << i;
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double p) { return p > 0.2 && p < 0.99; }));
    expectNoTemporaries();
}

// A piece at gain 0.5 comes out at half the level of the same piece at 1.0; pieces sit at
// their timeline starts, from their own media start.
TEST_F(TimelineConverterTest, GainAndPlacementOfPieces)
{
    const QString tone = kvtest::makeTone(fixtures, QStringLiteral("tone.wav"), 3.0, 1000);
    ASSERT_FALSE(tone.isEmpty());
    SyntheticTimeline timeline;
    timeline.duration = 4.0;
    timeline.fps = 10;
    // The same stretch of the same file twice, at two volumes: two pieces, not one shared.
    timeline.addPiece(tone, 0.5, 1.0, 1.0, 1.0f);
    timeline.addPiece(tone, 2.5, 1.0, 1.0, 0.5f);
    auto converter = std::make_shared<TimelineConverter>();
    converter->setDelegate(&timeline);
    converter->setFormat(format(160, 96, 10));
    const QString out = fixtures.file(QStringLiteral("gain.mov"));
    ASSERT_TRUE(runExport(converter, out));
    ASSERT_FALSE(converter->isFailed()) << converter->errorString().toStdString();
    const std::vector<float> sound = encodetest::decodeSamples(out);
    const double full = encodetest::energy(sound, 0.7, 1.3);
    const double half = encodetest::energy(sound, 2.7, 3.3);
    ASSERT_GT(full, 1e-4);
    EXPECT_NEAR(std::sqrt(half / full), 0.5, 0.03);
    // Silence before, between and after the pieces.
    EXPECT_LT(encodetest::energy(sound, 0.0, 0.45), full * 1e-3);
    EXPECT_LT(encodetest::energy(sound, 1.55, 2.45), full * 1e-3);
    EXPECT_LT(encodetest::energy(sound, 3.6, 3.95), full * 1e-3);
    // The first piece starts at 0.5 s (within one audio block).
    const qsizetype onset = firstLoud(sound, 0, 0.02f);
    EXPECT_NEAR(double(onset), 0.5 * 44100, 1024.0);
    const auto probe = encodetest::probe(out);
    EXPECT_NEAR(number(probe.stream(QStringLiteral("video")), "duration"), 4.0, 0.1001);
    expectNoTemporaries();
}

// 21 and 41 pieces are mixed down on the way, so no joiner job gets more than 22 tracks, and
// every piece is still heard at its place.
TEST_F(TimelineConverterTest, ManyPiecesAreMixedDownInJobsOfAtMost22Tracks)
{
    const QString tone = kvtest::makeTone(fixtures, QStringLiteral("beep.wav"), 0.2, 880);
    ASSERT_FALSE(tone.isEmpty());
    struct Case {
        int pieces;
        QList<int> jobs;
    };
    for (const Case &c : {Case{21, {22, 2}}, Case{41, {22, 22, 2}}}) {
        SCOPED_TRACE(c.pieces);
        SyntheticTimeline timeline;
        timeline.fps = 5;
        timeline.duration = 0.25 * c.pieces + 0.5;
        // Listed out of order: the converter takes them by start.
        for (int i = c.pieces - 1; i >= 0; --i)
            timeline.addPiece(tone, 0.25 * i, 0.0, 0.1);
        auto converter = std::make_shared<TimelineConverter>();
        converter->setDelegate(&timeline);
        converter->setFormat(format(64, 64, 5));
        const QString out = fixtures.file(QStringLiteral("many%1.mov").arg(c.pieces));
        ASSERT_TRUE(runExport(converter, out));
        ASSERT_FALSE(converter->isFailed()) << converter->errorString().toStdString();
        EXPECT_EQ(converter->joinerTrackCounts(), c.jobs);
        const std::vector<float> sound = encodetest::decodeSamples(out);
        for (int i : {0, 20, c.pieces - 1}) {
            EXPECT_GT(encodetest::energy(sound, 0.25 * i + 0.02, 0.25 * i + 0.08), 1e-3) << "piece " << i;
            EXPECT_LT(encodetest::energy(sound, 0.25 * i + 0.14, 0.25 * i + 0.22), 1e-5) << "after piece " << i;
        }
        expectNoTemporaries();
    }
}

// A timeline without sound still gets a sound track (the silence), as long as the pictures.
TEST_F(TimelineConverterTest, NoPiecesGiveASilentTrack)
{
    SyntheticTimeline timeline;
    timeline.duration = 1.5;
    timeline.fps = 10;
    auto converter = std::make_shared<TimelineConverter>();
    converter->setDelegate(&timeline);
    converter->setFormat(format(64, 64, 10));
    EXPECT_TRUE(converter->isConvertFinished());
    EXPECT_EQ(converter->progress(), 1.0);
    const QString out = fixtures.file(QStringLiteral("silent.mov"));
    ASSERT_TRUE(runExport(converter, out));
    ASSERT_FALSE(converter->isFailed()) << converter->errorString().toStdString();
    EXPECT_EQ(converter->joinerTrackCounts(), QList<int>{1});
    const auto probe = encodetest::probe(out);
    const auto audio = probe.stream(QStringLiteral("audio"));
    ASSERT_FALSE(audio.isEmpty());
    EXPECT_NEAR(number(audio, "duration"), 1.5, 0.05);
    EXPECT_EQ(number(probe.stream(QStringLiteral("video")), "nb_frames"), 15);
    const std::vector<float> sound = encodetest::decodeSamples(out);
    EXPECT_LT(encodetest::energy(sound, 0, 1.5), 1e-8);
    expectNoTemporaries();
}

// Failures end the export with a reason, no movie and nothing temporary left; none waits.
TEST_F(TimelineConverterTest, FailuresEndWithAReason)
{
    const QString tone = kvtest::makeTone(fixtures, QStringLiteral("t.wav"), 1.0, 440);
    ASSERT_FALSE(tone.isEmpty());
    struct Case {
        const char *name;
        std::function<void(SyntheticTimeline &)> setUp;
        QString out;
        const char *reason;
        rlim_t fileSizeLimit = 0;
    };
    const QString okOut = fixtures.file(QStringLiteral("f.mov"));
    const QList<Case> cases{
        {"missing sound file",
         [&](SyntheticTimeline &t) { t.addPiece(fixtures.file(QStringLiteral("gone.wav")), 0, 0, 1); }, okOut,
         "cannot read the sound file"},
        {"joiner fails",
         [&](SyntheticTimeline &t) {
             t.addPiece(tone, 0, 0, 1);
             qputenv("KORVANE_HELPER_DIR", fakeJoiner("echo broken >&2; exit 1").toLocal8Bit());
         },
         okOut, "joiner"},
        // The first file past the limit (a sound piece) fails, and the export with it.
        {"file too large", [&](SyntheticTimeline &t) { t.addPiece(tone, 0, 0, 1); }, okOut, "File too large", 8 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticTimeline timeline;
        timeline.duration = 1.0;
        timeline.fps = 10;
        c.setUp(timeline);
        auto converter = std::make_shared<TimelineConverter>();
        converter->setDelegate(&timeline);
        converter->setFormat(format(64, 64, 10));
        {
            std::optional<kvtest::FileSizeLimit> limit;
            if (c.fileSizeLimit)
                limit.emplace(c.fileSizeLimit);
            ASSERT_TRUE(runExport(converter, c.out, {}, 60000));
        }
        EXPECT_TRUE(converter->isFailed());
        EXPECT_TRUE(converter->errorString().contains(QLatin1String(c.reason)))
            << converter->errorString().toStdString();
        EXPECT_EQ(converter->progress(), 1.0);
        EXPECT_FALSE(QFileInfo::exists(c.out));
        expectNoTemporaries();
        restoreHelpers();
    }
}

// Bad starts are refused at once and leave the converter finished.
TEST_F(TimelineConverterTest, RefusesToStartWithoutATimelineOrOverAFile)
{
    SyntheticTimeline timeline;
    auto converter = std::make_shared<TimelineConverter>();
    converter->setFormat(format(64, 64, 10));
    EXPECT_FALSE(converter->exportToFile(fixtures.file(QStringLiteral("a.mov"))));
    converter->setDelegate(&timeline);
    timeline.duration = 0.0;
    EXPECT_FALSE(converter->exportToFile(fixtures.file(QStringLiteral("a.mov"))));
    EXPECT_TRUE(converter->errorString().contains(QLatin1String("empty")));
    timeline.duration = std::nan("");
    EXPECT_FALSE(converter->exportToFile(fixtures.file(QStringLiteral("a.mov"))));
    timeline.duration = 1.0;
    QFile existing(fixtures.file(QStringLiteral("taken.mov")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    EXPECT_FALSE(converter->exportToFile(existing.fileName()));
    EXPECT_EQ(encodetest::readFile(existing.fileName()), QByteArray("keep"));
    // A destination whose folder cannot take the movie is refused before any work.
    EXPECT_FALSE(converter->exportToFile(existing.fileName() + QStringLiteral("/x.mov")));
    EXPECT_TRUE(converter->errorString().contains(QLatin1String("is not a folder"))) << converter->errorString().toStdString();
    EXPECT_TRUE(converter->isConvertFinished());
    EXPECT_TRUE(converter->isFailed());
}

// Cancelling in each phase ends the export with no movie and no temporary folders, and a
// joiner that never ends does not hold the export.
TEST_F(TimelineConverterTest, CancelInEveryPhaseLeavesNothing)
{
    const QString longTone = kvtest::makeTone(fixtures, QStringLiteral("long.wav"), 60.0, 440);
    const QString tone = kvtest::makeTone(fixtures, QStringLiteral("short.wav"), 1.0, 440);
    ASSERT_FALSE(longTone.isEmpty());
    ASSERT_FALSE(tone.isEmpty());
    enum Phase { BeforeFirstPiece, WhileEncodingAPiece, WhileJoining, WhilePictures };
    for (Phase phase : {BeforeFirstPiece, WhileEncodingAPiece, WhileJoining, WhilePictures}) {
        SCOPED_TRACE(int(phase));
        SyntheticTimeline timeline;
        timeline.fps = 10;
        timeline.duration = 30.0;
        if (phase == WhileEncodingAPiece)
            timeline.addPiece(longTone, 0, 0, 60);
        else
            timeline.addPiece(tone, 0, 0, 1);
        if (phase == WhileJoining)
            qputenv("KORVANE_HELPER_DIR", fakeJoiner("exec sleep 600").toLocal8Bit());
        auto converter = std::make_shared<TimelineConverter>();
        converter->setDelegate(&timeline);
        converter->setFormat(format(64, 64, 10));
        std::atomic<bool> cancelled{false};
        timeline.onPicture = [&](double time) {
            if (phase == WhilePictures && time >= 2.0 && !cancelled.exchange(true))
                converter->cancel();
        };
        QElapsedTimer timer;
        timer.start();
        const QString out = fixtures.file(QStringLiteral("cancel%1.mov").arg(int(phase)));
        auto poll = [&] {
            if (cancelled.load())
                return;
            const bool now = phase == BeforeFirstPiece
                             || (phase == WhileEncodingAPiece && converter->audioProgress() > 0.01)
                             || (phase == WhileJoining && converter->audioProgress() >= 1.0 && timer.elapsed() > 300);
            if (now && !cancelled.exchange(true))
                converter->cancel();
        };
        ASSERT_TRUE(runExport(converter, out, poll, 60000));
        EXPECT_LT(timer.elapsed(), 30000);
        EXPECT_TRUE(cancelled.load());
        EXPECT_TRUE(converter->isCanceled());
        EXPECT_FALSE(converter->isFailed()) << converter->errorString().toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        if (phase != WhilePictures) {
            EXPECT_EQ(timeline.pictures.load(), 0);
        }
        expectNoTemporaries();
        restoreHelpers();
    }
}

// The piece record keeps its keys in order and copies with the same values.
TEST(TimelineOutputMusicItem, KeysAndCopy)
{
    TimelineOutputMusicItem item;
    EXPECT_EQ(item.allCoderKeys(), (QStringList{"path", "mediaStart", "mediaDuration", "start", "volume", "fadeIn", "fadeOut"}));
    item.setPath(QStringLiteral("/music/a.m4a"));
    item.setMediaStart(1.5);
    item.setMediaDuration(20.25);
    item.setStart(3.0);
    item.setVolume(0.5f);
    item.setFadeIn(0.5);
    item.setFadeOut(3.0);
    const auto copy = std::dynamic_pointer_cast<TimelineOutputMusicItem>(item.copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->path(), item.path());
    EXPECT_EQ(copy->mediaStart(), 1.5);
    EXPECT_EQ(copy->mediaDuration(), 20.25);
    EXPECT_EQ(copy->start(), 3.0);
    EXPECT_EQ(copy->volume(), 0.5f);
    EXPECT_EQ(copy->fadeIn(), 0.5);
    EXPECT_EQ(copy->fadeOut(), 3.0);
}

// The timeline as a clip: its length in media time, no fades, pictures never held back, and
// without joined sound nothing to read.
TEST(TimelineOutputMovie, PresentsTheTimelineAsOneClip)
{
    auto movie = std::make_shared<TimelineOutputMovie>();
    movie->setDuration(12.3456789);
    EXPECT_EQ(movie->trimDuration(), 12345678);
    EXPECT_EQ(movie->trimStart(), 0);
    EXPECT_EQ(movie->fadeIn(), 0);
    EXPECT_EQ(movie->fadeOut(), 0);
    EXPECT_EQ(movie->currentVideoMediaMaxTime(), 12345678 + 100000000);
    EXPECT_TRUE(movie->hasVideo());
    EXPECT_FALSE(movie->hasAudio());
    EXPECT_EQ(movie->movieDecoder().get(), static_cast<VCMovieDecoder *>(movie.get()));
    float samples[8] = {};
    EXPECT_FALSE(movie->readSample(samples, 4));
    EXPECT_TRUE(movie->getVideoImageAtTime(1.0).isNull());
}

namespace {

// Hands the drawer a context still holding an earlier (grey) frame, as the converter's pool
// does for drawers that cover every pixel.
class DirtyContextProvider : public VCImageBufferProvider {
public:
    void fillImageBufferWithBlock(const DrawBlock &) override { ADD_FAILURE() << "the timeline covers its contexts"; }
    void fillImageBufferWithCoveringBlock(const DrawBlock &block) override
    {
        context = kv::BitmapContext::create(16, 8, kv::BitmapContext::Format::RGBX);
        std::fill(context->data(), context->data() + context->byteCount(), uchar(77));
        block(*context);
    }
    std::shared_ptr<kv::BitmapContext> context;
};

class PictureDelegate : public TimelineConverterDelegate {
public:
    double videoDuration() override { return 1; }
    kv::Picture getVideoImageAtTime(double) override { return picture; }
    QList<std::shared_ptr<TimelineOutputMusicItem>> getMusicItemArrays() override { return {}; }
    kv::Picture picture;
};

} // namespace

// Every frame replaces the whole earlier frame: no picture, or transparent parts of one, show
// opaque black, never what the reused context held before.
TEST(TimelineOutputMovie, FramesReplaceEveryPixelOfAReusedContext)
{
    auto movie = std::make_shared<TimelineOutputMovie>();
    PictureDelegate delegate;
    movie->setDelegate(&delegate);
    DirtyContextProvider provider;
    auto draw = [&] {
        movie->decodeImageAtTime(0, &provider, true);
        movie->flushOperation();
        return provider.context;
    };
    auto pixel = [](const std::shared_ptr<kv::BitmapContext> &c, int x, int rowFromTop) {
        const uchar *p = c->data() + rowFromTop * c->bytesPerRow() + 4 * x;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    using Px = std::array<int, 4>;

    auto context = draw(); // no picture at all
    ASSERT_TRUE(context);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(pixel(context, x, y), (Px{0, 0, 0, 255})) << x << "," << y;

    // Left half opaque white, right half transparent: the right half is black.
    delegate.picture = kv::Picture::withColor(kv::Color::white())
                           .cropped(QRectF(0, 0, 8, 8))
                           .sourceOver(kv::Picture::emptyInfinite())
                           .cropped(QRectF(0, 0, 16, 8));
    context = draw();
    ASSERT_TRUE(context);
    EXPECT_EQ(pixel(context, 2, 3), (Px{255, 255, 255, 255}));
    EXPECT_EQ(pixel(context, 13, 3), (Px{0, 0, 0, 255}));
    movie->setDelegate(nullptr);
}

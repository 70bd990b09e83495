// The movie: its clock, seeks, mixing, pictures handed to image providers, thumbnails and
// playback on the test sink.
#include "media/LMFFMovie.h"

#include "media/LMFFMovieDecodeQueue.h"
#include "media/LMMediaSource.h"
#include "media/MovieTestSupport.h"
#include "platform/audio/NullAudioSink.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <vector>

using namespace movietest;
using namespace std::chrono_literals;

namespace {

// Movie times are whole microseconds, so the two-second tone lasts 2 * kSecond = 2000000.
constexpr int64_t kSecond = 1000000;

std::shared_ptr<LMFFMovie> openMovie(const QString &path, const QList<int64_t> &positions = {})
{
    // Positions pair with medias by index, and the shorter list ends the loop, so a media without
    // a position keeps the one it was created with. They are set before openMedias, so the movie
    // opens with them in place.
    auto movie = LMFFMovie::create();
    QList<std::shared_ptr<LMFFMedia>> medias = LMMediaSource::mediaWithPath(path)->createMedias();
    for (int i = 0; i < medias.size() && i < positions.size(); ++i)
        medias[i]->setMovie_position(positions[i]);
    movie->openMedias(medias);
    return movie;
}

// Sign changes of the left channel: about twice the frequency times the duration.
int zeroCrossings(const std::vector<float> &samples)
{
    int count = 0;
    // Samples are interleaved stereo, so a step of 2 stays on the left channel and i - 2 is the
    // frame before.
    for (size_t i = 2; i < samples.size(); i += 2) {
        // Zero counts as positive, so pure silence gives no crossings. One second of 440 Hz
        // crosses twice per cycle, giving about 880.
        if ((samples[i - 2] < 0) != (samples[i] < 0))
            ++count;
    }
    return count;
}

// Covers both channels. The result is exactly 0 only when the samples are all zero or there are
// none, so the tests compare silence with 0.0 and take more than 0.05 as a sounding tone.
double rms(const std::vector<float> &samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

std::vector<float> read(LMFFMovie &movie, int frames)
{
    // Two floats per frame. The buffer starts at 1.0 rather than 0, so a read that leaves samples
    // unwritten cannot pass for silence.
    std::vector<float> samples(size_t(frames) * 2, 1.0f);
    EXPECT_TRUE(movie.readSample(samples.data(), frames));
    return samples;
}

// Answers the call-backs it is told to and records what it receives.
class Provider : public MovieImageProvider {
public:
    // All three answers start off, so a provider gets only the call-backs a test switches on.
    bool format = false, media = false, effect = false;
    bool giveBuffer = true;
    // The same byte array is handed out for each picture, which lets a test check that a picture
    // given out earlier survives the next decode.
    LMMutableData buffer = std::make_shared<QByteArray>();
    QStringList calls;
    qsizetype askedSize = 0;
    kv::Picture image, effectImage;

    bool answersMovieFormatSize() const override { return format; }
    bool answersMovieMediaImage() const override { return media; }
    bool answersMovieMediaEffectImage() const override { return effect; }
    LMMutableData movieFormatSize(LMFFMovie *, LMFFVideoFormat f, qsizetype size) override
    {
        calls << "format";
        askedSize = size;
        EXPECT_EQ(f.pix_fmt, AV_PIX_FMT_RGBA);
        EXPECT_GE(qsizetype(f.width) * 4 * f.height, 1);
        // Refusing the buffer does not stop the later call-backs: they still arrive, with null
        // pictures.
        if (!giveBuffer)
            return nullptr;
        buffer->resize(size);
        return buffer;
    }
    void movieMediaImage(LMFFMovie *, const kv::Picture &picture) override
    {
        calls << "image";
        image = picture;
    }
    void movieMediaEffectImage(LMFFMovie *, const kv::Picture &picture) override
    {
        calls << "effect";
        effectImage = picture;
    }
};

// Rendering covers a rectangle starting at (0, 0), so the picture is first moved there from
// wherever its extent begins. A failed or empty render gives -1 in each channel, which is far from
// the opaque test colours because alpha is compared too.
Rgba centre(const kv::Picture &picture)
{
    const QRectF e = picture.extent();
    const Pixels p = render(picture.translated(-e.x(), -e.y()), int(e.width()), int(e.height()));
    return p.ok() ? p.at(p.width / 2, p.height / 2) : Rgba{-1, -1, -1, -1};
}

class MovieTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // GoogleTest runs this once per suite, and the derived playback suite inherits it, so the
        // files are made again there after TearDownTestSuite has deleted the first directory.
        dir = new kvtest::FixtureDir;
        tone = kvtest::makeTone(*dir, "tone.wav", 2.0, 440, 44100, 2);
        // These two are 8000 Hz mono, while read() still counts 44100 stereo frames per second.
        // Their different pitches tell the tests which one is sounding.
        first = kvtest::makeTone(*dir, "first.wav", 60.0, 440, 8000, 1);
        second = kvtest::makeTone(*dir, "second.wav", 60.0, 1000, 8000, 1);
        redBlue = dir->file("redblue.mp4");
        // One second of red followed by one second of blue: 0.5 s falls in the red half and 1.5 s
        // in the blue half.
        const bool made = kvtest::runFfmpeg(
            {"-f", "lavfi", "-i", "color=c=red:s=96x64:r=10:d=1", "-f", "lavfi", "-i", "color=c=blue:s=96x64:r=10:d=1",
             "-filter_complex", "[0:v][1:v]concat=n=2:v=1:a=0", "-c:v", "libx264", "-pix_fmt", "yuv420p", redBlue},
            redBlue);
        // An empty path marks a fixture that could not be made, which SetUp then reports.
        if (!made)
            redBlue.clear();
        hd = kvtest::makeVideo(*dir, "hd.mp4", 0.2, 1920, 1080, 10, false);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test opens a missing
        // file.
        ASSERT_FALSE(tone.isEmpty());
        ASSERT_FALSE(first.isEmpty());
        ASSERT_FALSE(second.isEmpty());
        ASSERT_FALSE(redBlue.isEmpty());
        ASSERT_FALSE(hd.isEmpty());
    }

    static kvtest::FixtureDir *dir;
    static QString tone, first, second, redBlue, hd;
};

kvtest::FixtureDir *MovieTest::dir = nullptr;
QString MovieTest::tone, MovieTest::first, MovieTest::second, MovieTest::redBlue, MovieTest::hd;

} // namespace

TEST_F(MovieTest, ClockFollowsSeeksAndMixedAudio)
{
    auto movie = openMovie(tone);
    EXPECT_EQ(movie->duration(), 2 * kSecond);
    // The seek is not clamped to the two-second duration.
    movie->setCurrentTime(10 * kSecond);
    EXPECT_EQ(movie->currentTime(), 10 * kSecond);
    // Past the end nothing plays, and the clock still advances by what was read.
    const std::vector<float> silence = read(*movie, 44100);
    EXPECT_EQ(movie->currentTime(), 11 * kSecond);
    EXPECT_EQ(rms(silence), 0.0);

    // A movie without medias: duration 0, silence, the same clock.
    auto empty = LMFFMovie::create();
    EXPECT_EQ(empty->duration(), 0);
    EXPECT_FALSE(empty->hasAudio());
    EXPECT_FALSE(empty->hasVideo());
    EXPECT_EQ(rms(read(*empty, 4410)), 0.0);
    // 4410 frames at 44100 per second are 0.1 s, counted from a clock that starts at 0.
    EXPECT_EQ(empty->currentTime(), 100000);
    EXPECT_TRUE(empty->thumbnailAtTime(0, QSizeF(64, 64)).isNull());
}

TEST_F(MovieTest, ASeekOvertakenByAnotherDoesNothing)
{
    auto movie = openMovie(tone);
    // Work queued by opening is finished first, so that the count below changes only through the
    // seeks of this test.
    movie->flushOperation();
    const int before = movie->appliedSeekCount();

    // Hold the decode queue while two seeks are asked for.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The shared future is copied into the operation, which blocks the queue until the promise is
    // fulfilled.
    movie->decodeQueue()->addOperation([released] { released.wait(); });
    movie->setCurrentTime(500000);
    movie->setCurrentTime(1500000);
    // The clock reports the newest seek at once, although neither seek has been applied yet.
    EXPECT_EQ(movie->currentTime(), 1500000);
    // The release has to come before the flush, which would otherwise wait for an operation that
    // is itself waiting.
    release.set_value();
    movie->flushOperation();
    // Two seeks were asked for but one was applied: the first found itself replaced when its turn
    // came.
    EXPECT_EQ(movie->appliedSeekCount(), before + 1);

    // The medias are at the second position: the tone ends 0.5 s later.
    EXPECT_GT(rms(read(*movie, 11025)), 0.05);
    // Each 11025-frame read is 0.25 s, so the two reads go from 1.5 s to the end at 2.0 s and the
    // third finds nothing.
    read(*movie, 11025);
    EXPECT_EQ(rms(read(*movie, 4410)), 0.0);
}

TEST_F(MovieTest, ReadingRightAfterASeekReadsTheNewPosition)
{
    auto movie = openMovie(tone);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    movie->decodeQueue()->addOperation([released] { released.wait(); });
    movie->setCurrentTime(1900000);
    // The queue has not run the seek yet; the read still comes from 1.9 s (0.1 s of tone left).
    const std::vector<float> samples = read(*movie, 8820);
    // Released only after the read has returned: a read that waited for the queue would hang here.
    release.set_value();
    movie->flushOperation();
    // The read holds 17640 floats, of which the first 8820 are the remaining tone. The first 4000
    // lie well inside it and the last 4000, from index 13640, well past it, so neither check
    // depends on the exact edge.
    const std::vector<float> head(samples.begin(), samples.begin() + 4000);
    const std::vector<float> tail(samples.end() - 4000, samples.end());
    EXPECT_GT(rms(head), 0.05);
    EXPECT_EQ(rms(tail), 0.0);
    // 1.9 s plus 8820 / 44100 = 0.2 s.
    EXPECT_EQ(movie->currentTime(), 2100000);
}

TEST_F(MovieTest, MediasAtZeroAndSixtySeconds)
{
    auto movie = LMFFMovie::create();
    // The medias are kept here so that their sync state can be asked after each read.
    auto a = LMMediaSource::mediaWithPath(first)->createMedias();
    auto b = LMMediaSource::mediaWithPath(second)->createMedias();
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 1);
    b[0]->setMovie_position(60 * kSecond);
    movie->openMedias({a[0], b[0]});
    // The duration is where the last media ends: 60 s position plus 60 s length.
    EXPECT_EQ(movie->duration(), 120 * kSecond);

    movie->setCurrentTime(59 * kSecond);
    movie->flushOperation();
    const std::vector<float> before = read(*movie, 44100); // 59 s to 60 s: the first alone
    EXPECT_TRUE(a[0]->isCurrentSynced());
    EXPECT_FALSE(b[0]->isCurrentSynced());
    // 2 * 440 Hz * 1 s = 880; a share of the 1000 Hz tone would raise the count.
    EXPECT_NEAR(zeroCrossings(before), 880, 10);

    const std::vector<float> after = read(*movie, 44100); // from exactly 60 s: the second alone
    // A media's end is exclusive: at exactly 60 s the first is no longer current and the second
    // already is.
    EXPECT_FALSE(a[0]->isCurrentSynced());
    EXPECT_TRUE(b[0]->isCurrentSynced());
    EXPECT_NEAR(zeroCrossings(after), 2000, 10);
}

TEST_F(MovieTest, VolumeScalesMixedSamplesButPlayVolumeDoesNot)
{
    auto full = openMovie(tone);
    auto half = openMovie(tone);
    half->setVolume(0.5);
    half->setPlayVolume(0.25);
    EXPECT_DOUBLE_EQ(half->playVolume(), 0.25);
    // Both movies start from the same time, so their samples can be compared index by index.
    for (auto *movie : {full.get(), half.get()}) {
        movie->setCurrentTime(500000);
        movie->flushOperation();
    }
    const std::vector<float> a = read(*full, 2048);
    const std::vector<float> b = read(*half, 2048);
    // Without this check, two silent reads would satisfy the comparison below.
    ASSERT_GT(rms(a), 0.05);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_FLOAT_EQ(b[i], a[i] * 0.5f) << "sample " << i;
}

TEST_F(MovieTest, ProvidersReceiveWhatTheyAnswer)
{
    auto movie = openMovie(redBlue);
    ASSERT_TRUE(movie->hasVideo());
    movie->setCurrentTime(500000);

    Provider all;
    all.format = all.media = all.effect = true;
    movie->decodeImageAtTimeProvider(500000, &all);
    // The buffer is asked for before any picture is delivered, and the media picture comes before
    // the effect picture.
    EXPECT_EQ(all.calls, QStringList({"format", "image", "effect"}));
    // Tightly packed rows need 96 * 64 * 4 = 24576 bytes; a larger request is accepted.
    EXPECT_GE(all.askedSize, 96 * 64 * 4);
    EXPECT_EQ(all.effectImage.extent(), QRectF(0, 0, 96, 64));
    // The tolerance of 12 allows for the colour loss of H.264 and the YUV conversion.
    EXPECT_TRUE(near(centre(all.effectImage), kRed, 12)) << str(centre(all.effectImage));
    EXPECT_TRUE(near(centre(all.image), kRed, 12));

    Provider effectOnly;
    effectOnly.effect = true;
    // This call need not wait for the decode, so the flush must come before the provider is
    // inspected, and the provider must outlive it.
    movie->decodeImageAtTimeProviderWaitUntilDone(500000, &effectOnly, false);
    movie->flushOperation();
    EXPECT_EQ(effectOnly.calls, QStringList({"effect"}));
    EXPECT_FALSE(effectOnly.effectImage.isNull());

    Provider none;
    none.format = none.media = none.effect = true;
    none.giveBuffer = false;
    movie->decodeImageAtTimeProvider(500000, &none);
    EXPECT_EQ(none.calls, QStringList({"format", "image", "effect"}));
    EXPECT_TRUE(none.image.isNull());
    EXPECT_TRUE(none.effectImage.isNull());
}

TEST_F(MovieTest, PicturesAndThumbnailsShowTheirOwnFrames)
{
    auto movie = openMovie(redBlue);
    movie->setCurrentTime(500000);
    Provider provider;
    provider.format = provider.media = provider.effect = true;
    movie->decodeImageAtTimeProvider(500000, &provider);
    // This copy is kept past the next decode, which replaces provider.effectImage.
    const kv::Picture red = provider.effectImage;
    ASSERT_TRUE(near(centre(red), kRed, 12)) << str(centre(red));

    // Made without a provider, the thumbnail shows the blue frame it decoded.
    const QImage thumbnail = movie->thumbnailAtTime(1500000, QSizeF(48, 48));
    ASSERT_FALSE(thumbnail.isNull());
    // A 96 x 64 picture fitted into 48 x 48 is halved to 48 x 32, so the box is a limit and not
    // the final size.
    EXPECT_EQ(thumbnail.size(), QSize(48, 32));
    const QColor c = thumbnail.pixelColor(24, 16);
    EXPECT_LT(c.red(), 30);
    EXPECT_GT(c.blue(), 220);

    // The next picture goes into the same buffer; the red picture handed out stays red.
    movie->setCurrentTime(1500000);
    movie->decodeImageAtTimeProvider(1500000, &provider);
    EXPECT_TRUE(near(centre(provider.effectImage), kBlue, 12)) << str(centre(provider.effectImage));
    EXPECT_TRUE(near(centre(red), kRed, 12)) << str(centre(red));
}

TEST_F(MovieTest, ThumbnailKeepsThePictureProportions)
{
    auto movie = openMovie(hd);
    EXPECT_EQ(movie->videoSize(), QSizeF(1920, 1080));
    const QImage thumbnail = movie->thumbnailAtTime(0, QSizeF(160, 120));
    // The width limits the scale: 160 / 1920 = 1/12, and 1080 / 12 = 90.
    EXPECT_EQ(thumbnail.size(), QSize(160, 90));
    // Past the end no media covers the time.
    EXPECT_TRUE(movie->thumbnailAtTime(10 * kSecond, QSizeF(160, 120)).isNull());
    // The fitted rectangle is centred: (120 - 90) / 2 = 15 above and below.
    EXPECT_EQ(LMFFMovie::scaleRect(QRectF(0, 0, 1920, 1080), QRectF(0, 0, 160, 120)), QRectF(0, 15, 160, 90));
}

class MoviePlaybackTest : public MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        sink = kv::NullAudioSink::create();
        // Kept output is what takeOutput later returns for comparison.
        sink->setKeepsOutput(true);
        // The backend is shared by the whole process, so it is set before a test opens its movie
        // and reset in TearDown, keeping this sink out of later tests.
        kv::AudioBackend::setCurrent(sink);
    }
    void TearDown() override { kv::AudioBackend::setCurrent(nullptr); }

    // Advances the device in periods, letting the decode queue run after each.
    void playFrames(LMFFMovie &movie, int periods, int frames = 512)
    {
        for (int i = 0; i < periods; ++i) {
            // The device takes its frames first and the flush then lets decoding catch up. Without
            // the flush, the outcome would depend on thread timing.
            sink->advanceFrames(std::uint64_t(frames));
            movie.flushOperation();
        }
    }

    std::shared_ptr<kv::NullAudioSink> sink;
};

TEST_F(MoviePlaybackTest, ClockFollowsWhatTheDeviceTook)
{
    auto movie = openMovie(tone);
    movie->flushOperation();
    EXPECT_EQ(sink->runningOutputCount(), 0) << "opening a movie opens no sound device";
    movie->play();
    EXPECT_TRUE(movie->isPlay());
    EXPECT_EQ(sink->runningOutputCount(), 1);
    // Lets the decoding started by play() finish before the device takes its first period.
    movie->flushOperation();

    playFrames(*movie, 86);
    const std::uint64_t played = 86 * 512;
    // 86 * 512 = 44032 frames, a little under a second, give 998458 microseconds after the
    // fraction is cut off. The clock counts frames taken by the device, not frames decoded ahead.
    EXPECT_EQ(movie->currentTime(), int64_t(1000000.0 * double(played) / 44100.0));
    // Decoding keeps a small lead: less than two blocks wait.
    EXPECT_LT(movie->audioOutputGraph()->bufferFrames(), 2u * LMFFMovie::kAudioBlockFrames);
    const std::vector<float> output = sink->takeOutput();
    ASSERT_EQ(output.size(), size_t(played) * 2);
    // The device played exactly what an exporting caller reads, without gaps.
    auto reference = openMovie(tone);
    const std::vector<float> expected = read(*reference, int(played));
    ASSERT_GT(rms(expected), 0.05);
    // Exact equality is intended: a dropped block, an inserted gap or a gain would each break it.
    EXPECT_TRUE(output == expected);
    EXPECT_NEAR(zeroCrossings(output), 2 * 440 * double(played) / 44100.0, 4);

    movie->pause();
    EXPECT_FALSE(movie->isPlay());
    EXPECT_EQ(sink->runningOutputCount(), 0);
    const int64_t paused = movie->currentTime();
    // The device moves on after the pause, but the clock must not follow it.
    sink->advanceFrames(4096);
    EXPECT_EQ(movie->currentTime(), paused);

    // Only normal speed plays.
    movie->setRate(1.0f);
    EXPECT_FLOAT_EQ(movie->rate(), 1.0f);
    movie->setRate(2.0f);
    EXPECT_FLOAT_EQ(movie->rate(), 1.0f);
}

TEST_F(MoviePlaybackTest, SeekDuringPlaybackRestartsTheClock)
{
    auto movie = openMovie(tone);
    movie->play();
    playFrames(*movie, 10);
    movie->setCurrentTime(500000);
    EXPECT_EQ(movie->currentTime(), 500000);
    movie->flushOperation();
    playFrames(*movie, 10);
    // Only the 5120 frames taken after the seek count: 500000 + 116099 = 616099. The ten periods
    // before it are forgotten.
    EXPECT_EQ(movie->currentTime(), 500000 + int64_t(1000000.0 * 5120 / 44100.0));
    movie->stop();
}

TEST_F(MoviePlaybackTest, ExportModeLeavesPlaybackSilent)
{
    auto movie = openMovie(tone);
    movie->setExportMovie(true);
    movie->play();
    playFrames(*movie, 20);
    EXPECT_EQ(movie->audioOutputGraph()->bufferFrames(), 0u);
    EXPECT_EQ(rms(sink->takeOutput()), 0.0);
    // The device ran for 20 * 512 = 10240 frames, yet the clock stays at 0 because none of them
    // came from the movie.
    EXPECT_EQ(movie->currentTime(), 0);
    movie->pause();
    // The exporting caller pulls the audio itself.
    EXPECT_GT(rms(read(*movie, 4410)), 0.05);
}

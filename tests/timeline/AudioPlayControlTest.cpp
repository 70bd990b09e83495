// The single-file audio player: its gain law against the music export's, playback, seeking and
// end detection through the test sound device, its timer, and files it cannot play.
#include "timeline/play/AudioPlayControl.h"

#include "AudioPlayTestSupport.h"
#include "conversion/MusicConverter.h"
#include "media/LMFFMovie.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace audioplaytest;

namespace {

constexpr int64_t kSecond = 1000000;
constexpr int kRate = 44100;

// What the music export writes for the stretch [left, right) of the file with these fades and
// volume (the timeline export sets the volume on the movie), clipped to full scale as its mix
// does; `frames` frames from the left trim.
std::vector<float> exportedStretch(const QString &path, float left, float right, float fadeIn, float fadeOut,
                                   float volume, int frames)
{
    auto movie = AudioPlayControl::movieWithPath(path);
    EXPECT_TRUE(movie);
    if (!movie)
        return {};
    movie->setVolume(volume);
    movie->setCurrentTime(int64_t(left * 1000000.0f));
    movie->flushOperation();
    const int64_t total = int64_t((right - left) * float(kRate));
    const int64_t in = int64_t(fadeIn * float(kRate));
    const int64_t out = int64_t(fadeOut * float(kRate));
    std::vector<float> all;
    std::vector<float> block(2048);
    for (int64_t read = 0; read < frames; read += 1024) {
        MusicConverter::readMovie(movie.get(), block.data(), 1024, read, total, in, out);
        all.insert(all.end(), block.begin(), block.end());
    }
    all.resize(size_t(frames) * 2);
    for (float &s : all)
        s = std::clamp(s, -1.0f, 1.0f);
    return all;
}

// RMS of one channel of the tone as the file holds it.
double toneLevel()
{
    static const double level
        = kvtest::rms(kvtest::leftChannel(exportedStretch(fixtures().tone3, 0, 3, 0, 0, 1, 8192)));
    return level;
}

double maxDifference(const std::vector<float> &a, const std::vector<float> &b)
{
    double worst = a.size() == b.size() ? 0.0 : 1e9;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, double(std::fabs(a[i] - b[i])));
    return worst;
}

std::vector<float> slice(const std::vector<float> &stereo, size_t fromFrame, size_t frames)
{
    if (fromFrame * 2 >= stereo.size())
        return {};
    const size_t end = std::min(stereo.size(), (fromFrame + frames) * 2);
    return std::vector<float>(stereo.begin() + std::ptrdiff_t(fromFrame * 2), stereo.begin() + std::ptrdiff_t(end));
}

} // namespace

TEST(AudioPlayGain, EnvelopeFollowsTheExportLaw)
{
    // Left trim 2 s, right trim 10 s, fade-in 1 s, fade-out 2 s. The fades move in the
    // export's steps of 1024 frames, so a value sits up to 1024/44100 of a fade below the line.
    const int64_t L = 2 * kSecond, R = 10 * kSecond, in = 1 * kSecond, out = 2 * kSecond;
    struct Case {
        double at;
        float volume;
        bool silentPastRight;
        float gain;
    } cases[] = {
        {2.5, 0.8f, false, 0.4f},  {5.0, 0.8f, false, 0.8f},   {9.0, 0.8f, false, 0.4f},
        {10.5, 0.8f, false, 0.8f}, {10.5, 0.8f, true, 0.0f},   {1.0, 0.8f, true, 0.8f},
        {2.0, 0.8f, false, 0.0f},  {5.0, 1.5f, false, 1.5f},   {5.0, -0.2f, false, 0.0f},
        {5.0, NAN, false, 0.0f},   {9.999, 1.0f, false, 0.0f}, {2.99, 0.5f, false, 0.5f},
    };
    for (const Case &c : cases) {
        const float g = AudioPlayControl::envelopeGain(int64_t(c.at * kSecond), L, R, in, out, c.volume,
                                                       c.silentPastRight);
        EXPECT_NEAR(g, c.gain, 0.025) << "at " << c.at << " volume " << c.volume;
    }
    // A fade-in of 0 gives no fade; where the fades overlap the fade-in wins, as in the export.
    EXPECT_FLOAT_EQ(AudioPlayControl::envelopeGain(L, L, R, 0, out, 1.0f), 1.0f);
    EXPECT_NEAR(AudioPlayControl::envelopeGain(kSecond / 4, 0, kSecond, kSecond, kSecond, 1.0f), 0.25, 0.025);
    // Right trim before the left one: nothing between them to fade; the fade lengths 0 divide by nothing.
    EXPECT_FLOAT_EQ(AudioPlayControl::envelopeGain(3 * kSecond, 4 * kSecond, 2 * kSecond, 0, 0, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(AudioPlayControl::envelopeGain(5 * kSecond, 4 * kSecond, 2 * kSecond, 0, 0, 1.0f, true), 0.0f);
}

class AudioPlayControlTest : public AudioSinkTest {};

TEST_F(AudioPlayControlTest, PreviewSoundsAsTheExportWrites)
{
    // Fades, trims and volumes below, at and above 1 (10 drives the tone past full scale).
    for (float volume : {0.5f, 1.0f, 1.5f, 10.0f}) {
        SCOPED_TRACE(volume);
        AudioPlayControl player;
        ASSERT_TRUE(player.openFilePath(fixtures().tone3));
        player.setTrimLeftTime(0.5f, 0.5f, 2.5f, 0.5f, volume);
        player.setAudioPlayTime(0.5f);
        player.play();
        ASSERT_TRUE(player.isPlay());
        settle(player);
        sink->takeOutput();
        const int frames = 2 * kRate; // the whole trimmed stretch
        playFrames(player, std::uint64_t(frames) + 4410);
        const std::vector<float> heard = sink->takeOutput();
        const std::vector<float> exported = exportedStretch(fixtures().tone3, 0.5f, 2.5f, 0.5f, 0.5f, volume, frames);
        ASSERT_EQ(heard.size(), size_t(frames + 4410) * 2);
        EXPECT_LT(maxDifference(slice(heard, 0, size_t(frames)), exported), 1e-5);
        // Past the right trim the clip editor hears the file at the volume.
        const double tail = kvtest::rms(kvtest::leftChannel(slice(heard, size_t(frames) + 100, 4000)));
        if (volume < 8)
            EXPECT_NEAR(tail, toneLevel() * volume, 0.002);
        else
            EXPECT_GT(tail, toneLevel() * 5) << "loud, and clipped";
        player.stop();
    }
}

TEST_F(AudioPlayControlTest, VolumeScalesTheWholeTrack)
{
    auto level = [this](float volume) {
        AudioPlayControl player;
        EXPECT_TRUE(player.openFilePath(fixtures().tone3));
        player.setTrimLeftTime(0, 0, 3, 0, volume);
        player.play();
        settle(player);
        sink->takeOutput();
        playFrames(player, 8192);
        return kvtest::rms(kvtest::leftChannel(sink->takeOutput()));
    };
    const double full = level(1.0f);
    ASSERT_NEAR(full, toneLevel(), 0.002);
    EXPECT_NEAR(level(0.5f) / full, 0.5, 0.01);
    EXPECT_NEAR(level(1.5f) / full, 1.5, 0.01) << "a volume above 1 amplifies, as in the export";
    EXPECT_EQ(level(-0.2f), 0.0);
}

TEST_F(AudioPlayControlTest, FadeIsAppliedWithinEveryBufferNotPerTick)
{
    // A one-second fade-in heard in 10 ms windows rises smoothly: no window differs from the
    // line by more than one export step, which a gain changed every 50 ms could not do.
    AudioPlayControl player;
    ASSERT_TRUE(player.openFilePath(fixtures().tone3));
    player.setTrimLeftTime(0, 1, 3, 0, 1);
    player.play();
    settle(player);
    sink->takeOutput();
    playFrames(player, kRate);
    const std::vector<float> heard = kvtest::leftChannel(sink->takeOutput());
    const size_t window = 441;
    for (size_t from = window; from + window <= heard.size(); from += window) {
        const std::vector<float> part(heard.begin() + std::ptrdiff_t(from), heard.begin() + std::ptrdiff_t(from + window));
        const double expected = toneLevel() * (double(from) + window / 2.0) / kRate;
        EXPECT_NEAR(kvtest::rms(part), expected, toneLevel() * 1024.0 / kRate + 0.0005) << "at frame " << from;
    }
}

TEST_F(AudioPlayControlTest, SeekMovesThePositionAndKeepsThePlayingState)
{
    AudioPlayControl player;
    RecordingDelegate delegate;
    player.setDelegate(&delegate);
    ASSERT_TRUE(player.openFilePath(fixtures().tone3));
    EXPECT_NEAR(player.audioLength(), 3.0f, 0.01f);

    // Paused: the new position is reported and the player stays paused.
    player.setAudioPlayTime(1.25f);
    EXPECT_FALSE(player.isPlay());
    EXPECT_FALSE(player.isTimerActive());
    ASSERT_EQ(delegate.calls, QStringList{QStringLiteral("time")});
    EXPECT_FLOAT_EQ(delegate.times.back(), 1.25f);
    EXPECT_NEAR(delegate.lengths.back(), 3.0f, 0.01f);
    EXPECT_FLOAT_EQ(player.playTime(), 1.25f);

    // Playing: the clock follows what the device took; a seek restarts it there.
    player.setTrimLeftTime(0, 0, 3, 0, 1);
    player.play();
    settle(player);
    playFrames(player, 4410);
    EXPECT_NEAR(player.playTime(), 1.35f, 0.001f);
    player.setAudioPlayTime(0.4f);
    EXPECT_TRUE(player.isPlay());
    EXPECT_NEAR(delegate.times.back(), 0.4f, 0.001f);
    settle(player);
    sink->takeOutput();
    playFrames(player, 8820);
    EXPECT_NEAR(player.playTime(), 0.6f, 0.001f);
    // What is heard after the seek is the file from the new place.
    const std::vector<float> heard = sink->takeOutput();
    const std::vector<float> expected = exportedStretch(fixtures().tone3, 0.4f, 3.0f, 0, 0, 1, 8820);
    EXPECT_LT(maxDifference(heard, expected), 1e-5);

    player.pause();
    EXPECT_FALSE(player.isPlay());
    const float paused = player.playTime();
    playFrames(player, 4096);
    EXPECT_FLOAT_EQ(player.playTime(), paused);
}

TEST_F(AudioPlayControlTest, EndOfFilePausesThenReportsOnce)
{
    AudioPlayControl player;
    RecordingDelegate delegate;
    player.setDelegate(&delegate);
    ASSERT_TRUE(player.openFilePath(fixtures().tone1));
    player.setTrimLeftTime(0, 0, 0.5f, 0, 1);
    player.setAudioPlayTime(0.9f);
    player.play();
    settle(player);
    delegate.calls.clear();

    // Before the end: a plain position report. The right trim plays no part in ending.
    playFrames(player, 2205);
    player.timerUpdateImageMethod();
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("time")});
    EXPECT_TRUE(player.isPlay());

    playFrames(player, 4410);
    delegate.calls.clear();
    player.timerUpdateImageMethod();
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("end"), QStringLiteral("time")}));
    EXPECT_FALSE(player.isPlay());
    EXPECT_FALSE(player.isTimerActive());
    // Paused, a tick does nothing.
    delegate.calls.clear();
    player.timerUpdateImageMethod();
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(AudioPlayControlTest, TimerRunsOnlyWhileTheFilePlays)
{
    AudioPlayControl player;
    RecordingDelegate delegate;
    player.setDelegate(&delegate);
    auto wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    EXPECT_FALSE(player.isTimerActive());
    player.play(); // nothing open
    EXPECT_FALSE(player.isTimerActive());

    ASSERT_TRUE(player.openFilePath(fixtures().tone3));
    player.setTrimLeftTime(0, 0, 3, 0, 1);
    player.play();
    EXPECT_TRUE(player.isTimerActive());
    wait(180);
    EXPECT_GE(delegate.calls.count(QStringLiteral("time")), 2);

    player.pause();
    EXPECT_FALSE(player.isTimerActive());
    delegate.calls.clear();
    wait(120);
    EXPECT_TRUE(delegate.calls.isEmpty());

    player.play();
    EXPECT_TRUE(player.isTimerActive());
    player.stop();
    EXPECT_FALSE(player.isTimerActive());
    EXPECT_FALSE(player.audio());
}

TEST_F(AudioPlayControlTest, FilesWithoutSoundAreRefusedAndLeaveTheSettings)
{
    ASSERT_FALSE(fixtures().silentVideo.isEmpty());
    EXPECT_NEAR(AudioPlayControl::getAudioLength(fixtures().tone1), 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(AudioPlayControl::getAudioLength(fixtures().silentVideo), -1.0f);
    EXPECT_FLOAT_EQ(AudioPlayControl::getAudioLength(fixtures().dir.file("missing.wav")), -1.0f);

    AudioPlayControl player;
    RecordingDelegate delegate;
    player.setDelegate(&delegate);
    player.setTrimLeftTime(1, 0.5f, 2, 0.25f, 0.7f);
    ASSERT_TRUE(player.openFilePath(fixtures().tone1));
    for (const QString &path : {fixtures().silentVideo, fixtures().dir.file("missing.wav"), QString()}) {
        EXPECT_FALSE(player.openFilePath(path)) << path.toStdString();
        EXPECT_FALSE(player.audio());
        player.play();
        player.setAudioPlayTime(0.5f);
        player.timerUpdateImageMethod();
        EXPECT_FALSE(player.isPlay());
        EXPECT_FLOAT_EQ(player.playTime(), 0.0f);
        EXPECT_FLOAT_EQ(player.audioLength(), 0.0f);
        EXPECT_TRUE(delegate.calls.isEmpty());
    }
    EXPECT_EQ(player.trimLeft(), 1 * kSecond);
    EXPECT_EQ(player.trimRight(), 2 * kSecond);
    EXPECT_EQ(player.fadeIn(), kSecond / 2);
    EXPECT_EQ(player.fadeOut(), kSecond / 4);
    EXPECT_FLOAT_EQ(player.volume(), 0.7f);
    EXPECT_EQ(sink->runningOutputCount(), 0);
}

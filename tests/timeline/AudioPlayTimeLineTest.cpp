// The timeline's audio track player, driven as the timeline player drives it (stop, seek and
// play; a tick every 1/30 s; pause; seek) over a track of clip records, with the test sound
// device taking the sound as the clock advances.
#include "timeline/play/AudioTimeLinePlayControl.h"

#include "AudioPlayTestSupport.h"
#include "media/LMFFMovie.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace audioplaytest;

namespace {

AudioTrackClip clip(quint64 id, const QString &path, float start, float end, float trimStart, float trimEnd,
                    float volume = 1.0f)
{
    AudioTrackClip item;
    item.itemId = id;
    item.audioPath = path;
    item.itemStartTime_ = start;
    item.itemEndTime_ = end;
    item.trimStart_ = trimStart;
    item.trimEnd_ = trimEnd;
    item.volumeValue = volume;
    return item;
}

class Timeline : public AudioTimeLinePlayControlDelegate {
public:
    int playState() const override { return state; }
    int state = 0;
};

constexpr float kTick = 1.0f / 30.0f;
constexpr std::uint64_t kTickFrames = 1470; // 1/30 s at 44100 Hz

class AudioPlayTimeLineTest : public AudioSinkTest {
protected:
    void SetUp() override
    {
        AudioSinkTest::SetUp();
        track.setDelegate(&timeline);
        track.setMusicLineViewController(&records);
    }

    AudioPlayControl &player() { return *track.audioPlayControl(); }
    quint64 currentId() const { return track.currentMusicItem() ? track.currentMusicItem()->itemId : 0; }

    // What the timeline player does on play at time t.
    void startAt(float t)
    {
        timeline.state = 1;
        track.stop();
        track.seekPlayTime(t);
        track.play();
        settle(player());
        now = t;
    }
    // One tick of the timeline clock: the device plays 1/30 s, then the track re-synchronises.
    void tick()
    {
        playFrames(player(), kTickFrames);
        now += kTick;
        track.flushPlaySource(now);
        settle(player());
    }

    Timeline timeline;
    AudioTrackRecords records;
    AudioTimeLinePlayControl track;
    float now = 0;
};

} // namespace

TEST(AudioPlayTimeLinePosition, UsedPartRepeatsOverTheSpanWithTheLead)
{
    const AudioTrackClip c = clip(1, QString(), 10, 35, 3, 13);
    struct Case {
        float t;
        float position;
        int64_t loop;
    } cases[] = {
        {33.4f, 6.5f, 2},   // 23.4 s into a 25 s span of a 10 s part starting at 3 s
        {10.0f, 3.1f, 0},   // the sound runs 0.1 s ahead
        {19.85f, 12.95f, 0},
        {19.95f, 3.05f, 1}, // with the lead past the end of the part: the next repetition
        {35.0f, 8.1f, 2},   // the span's end still belongs to the clip
        {5.0f, 3.0f, 0},    // before the clip: its start
    };
    for (const Case &k : cases) {
        EXPECT_NEAR(AudioTimeLinePlayControl::filePositionForTime(c, k.t), k.position, 0.001f) << k.t;
        EXPECT_EQ(AudioTimeLinePlayControl::loopIndexForTime(c, k.t), k.loop) << k.t;
    }
    // A clip without a used part (length 0 or below, or not a number) plays from its trim
    // start and never repeats: no division by its length.
    for (const AudioTrackClip &empty : {clip(2, QString(), 0, 5, 2, 2), clip(3, QString(), 0, 5, 4, 1),
                                        clip(4, QString(), 0, 5, 1, NAN)}) {
        const float position = AudioTimeLinePlayControl::filePositionForTime(empty, 3.0f);
        EXPECT_TRUE(std::isfinite(position));
        EXPECT_FLOAT_EQ(position, empty.trimStart_);
        EXPECT_EQ(AudioTimeLinePlayControl::loopIndexForTime(empty, 3.0f), 0);
    }
}

TEST_F(AudioPlayTimeLineTest, SeekFindsTheClipUnderTheTime)
{
    records.setMusicItems({clip(1, fixtures().tone3, 0, 2, 0, 3), clip(2, fixtures().tone660, 2, 4, 0.5f, 2.5f),
                           clip(3, fixtures().tone3, 4, 6, 1, 1), clip(4, fixtures().tone3, 8, 10, 0, 3)});
    // Where two clips touch, the earlier one in the track wins; both ends belong to a clip.
    track.seekPlayTime(2.0f);
    EXPECT_EQ(currentId(), 1u);
    EXPECT_NEAR(player().playTime(), 2.1f, 0.001f);
    EXPECT_FALSE(player().isPlay()) << "the timeline does not play";

    track.seekPlayTime(3.0f);
    EXPECT_EQ(currentId(), 2u);
    EXPECT_NEAR(player().playTime(), 1.6f, 0.001f);
    EXPECT_NEAR(player().audioLength(), 3.0f, 0.01f);

    // A gap, a clip without a used part, and times outside the track change nothing.
    for (float t : {5.0f, 7.0f, -1.0f, 11.0f}) {
        track.seekPlayTime(t);
        EXPECT_EQ(currentId(), 2u) << t;
        EXPECT_NEAR(player().playTime(), 1.6f, 0.001f) << t;
    }

    // While the timeline plays, a seek also plays.
    timeline.state = 1;
    track.seekPlayTime(9.0f);
    EXPECT_EQ(currentId(), 4u);
    EXPECT_TRUE(player().isPlay());
    EXPECT_TRUE(player().isTimerActive());
    track.stop();
    EXPECT_FALSE(track.currentMusicItem());
    EXPECT_FALSE(player().audio());
    EXPECT_FALSE(player().isTimerActive());
}

TEST_F(AudioPlayTimeLineTest, PlayPauseAndSeekAsTheTimelinePlayerCallsThem)
{
    records.setMusicItems({clip(1, fixtures().tone3, 0, 2, 0, 3), clip(2, fixtures().tone660, 3, 5, 0, 3)});
    startAt(0.5f);
    ASSERT_TRUE(player().isPlay());
    for (int i = 0; i < 30; ++i) {
        tick();
        ASSERT_NEAR(player().playTime(), now + 0.1f, 0.002f) << "tick " << i;
    }
    // What was heard is the first clip's tone.
    const std::vector<float> heard = kvtest::leftChannel(sink->takeOutput());
    EXPECT_NEAR(kvtest::zeroCrossingFrequency(heard, 44100), 440.0, 2.0);

    // Pause: nothing moves any more.
    timeline.state = 2;
    track.pause();
    EXPECT_FALSE(player().isPlay());
    EXPECT_FALSE(player().isTimerActive());
    const float paused = player().playTime();
    playFrames(player(), 4410);
    EXPECT_FLOAT_EQ(player().playTime(), paused);

    // A seek while paused moves the place and stays paused.
    track.seekPlayTime(1.8f);
    EXPECT_NEAR(player().playTime(), 1.9f, 0.001f);
    EXPECT_FALSE(player().isPlay());

    // Play again from there, past the end of the first clip into the gap: the track goes quiet.
    startAt(1.8f);
    EXPECT_TRUE(player().isPlay());
    while (now < 2.2f)
        tick();
    EXPECT_FALSE(track.currentMusicItem());
    EXPECT_FALSE(player().isPlay());
    sink->takeOutput();

    // Into the second clip: it is loaded, at its place, and plays.
    while (now < 3.5f)
        tick();
    EXPECT_EQ(currentId(), 2u);
    EXPECT_TRUE(player().isPlay());
    EXPECT_NEAR(player().playTime(), now - 3.0f + 0.1f, 0.002f);
    sink->takeOutput();
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_NEAR(kvtest::zeroCrossingFrequency(kvtest::leftChannel(sink->takeOutput()), 44100), 660.0, 3.0);
}

TEST_F(AudioPlayTimeLineTest, RepetitionsFollowTheTimelineWithoutDrift)
{
    // A 1 s used part repeated over a 6 s span: after several repetitions the sound is where
    // the timeline says (the old restart 0.1 s after the trim start drifted 0.2 s a loop).
    const AudioTrackClip c = clip(1, fixtures().tone3, 0, 6, 0.5f, 1.5f);
    records.setMusicItems({c});
    startAt(0.0f);
    double worst = 0;
    int64_t loops = 0;
    while (now < 4.6f) {
        tick();
        worst = std::max(worst, double(std::fabs(player().playTime() - AudioTimeLinePlayControl::filePositionForTime(c, now))));
        loops = AudioTimeLinePlayControl::loopIndexForTime(c, now);
        ASSERT_GE(player().playTime(), 0.5f - 0.001f);
        ASSERT_LE(player().playTime(), 1.5f + kTick);
    }
    EXPECT_EQ(loops, 4);
    EXPECT_LT(worst, 0.002);
    EXPECT_TRUE(player().isPlay());

    // A seek deep into the span lands in the right repetition.
    track.seekPlayTime(5.45f);
    EXPECT_NEAR(player().playTime(), 0.5f + 0.55f, 0.001f);
}

TEST_F(AudioPlayTimeLineTest, SoundPastTheUsedPartIsNeverHeard)
{
    // The tone is 3 s long; the used part ends at 1 s. When the sound reaches the part's end
    // before a tick starts the next repetition (ticks are 1/30 s apart, and a busy main thread
    // delays them), the rest of the file stays silent.
    records.setMusicItems({clip(1, fixtures().tone3, 0, 4, 0, 1)});
    startAt(0.0f);
    track.seekPlayTime(0.8f);
    settle(player());
    sink->takeOutput();
    // The device plays on for 0.2 s without a tick (as if the main thread were busy).
    playFrames(player(), 8820);
    const std::vector<float> heard = kvtest::leftChannel(sink->takeOutput());
    // 0.9 s .. 1.0 s sounds, 1.0 s .. 1.1 s is silent.
    const std::vector<float> before(heard.begin(), heard.begin() + 4000);
    const std::vector<float> after(heard.begin() + 4500, heard.end());
    EXPECT_GT(kvtest::rms(before), 0.03);
    EXPECT_EQ(kvtest::rms(after), 0.0);
}

TEST_F(AudioPlayTimeLineTest, TrackEditsReachTheCurrentClip)
{
    records.setMusicItems({clip(1, fixtures().tone3, 0, 3, 0, 3, 1.0f)});
    startAt(0.2f);
    tick();
    EXPECT_FLOAT_EQ(player().volume(), 1.0f);
    records.setMusicItems({clip(1, fixtures().tone3, 0, 3, 0, 3, 0.5f)});
    tick();
    EXPECT_FLOAT_EQ(player().volume(), 0.5f);
    EXPECT_TRUE(player().isPlay()) << "an edit does not reload the file";
    // The clip deleted: the next tick leaves it.
    records.setMusicItems({});
    tick();
    EXPECT_FALSE(track.currentMusicItem());
    EXPECT_FALSE(player().isPlay());
}

TEST_F(AudioPlayTimeLineTest, ClipsThatCannotSoundStaySilent)
{
    // No used part: never loaded, and ticks over it neither divide by zero nor play.
    records.setMusicItems({clip(1, fixtures().tone3, 0, 2, 1, 1), clip(2, fixtures().tone3, 2, 4, 2, 1)});
    startAt(0.0f);
    for (int i = 0; i < 90; ++i)
        tick();
    EXPECT_FALSE(track.currentMusicItem());
    EXPECT_FALSE(player().isPlay());

    // A file without sound: the clip is current and silent.
    ASSERT_FALSE(fixtures().silentVideo.isEmpty());
    records.setMusicItems({clip(3, fixtures().silentVideo, 0, 5, 0, 0.5f)});
    startAt(1.0f);
    EXPECT_EQ(currentId(), 3u);
    EXPECT_FALSE(player().audio());
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(currentId(), 3u);
    EXPECT_EQ(sink->runningOutputCount(), 0);

    // No track at all.
    AudioTimeLinePlayControl alone;
    alone.seekPlayTime(1.0f);
    alone.flushPlaySource(1.0f);
    alone.play();
    EXPECT_FALSE(alone.currentMusicItem());
    EXPECT_EQ(alone.playState(), 0);
}

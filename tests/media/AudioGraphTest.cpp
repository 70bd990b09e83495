// The playback graph on the test sink, with a stand-in for the movie as its delegate.
#include "media/LMOutputAudioGraph.h"
#include "platform/audio/NullAudioSink.h"

#include "support/AudioSignals.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Behaves as the movie does for playback: a serial queue that the test runs by hand, a clock of
// seek point plus frames mixed minus frames still waiting, and top-ups of 2048 frames when
// fewer than 2048 wait.
class FakeMovie : public LMOutputAudioGraphDelegate {
public:
    // Registers itself with the graph as a raw pointer, so the destructor has to clear it: a test
    // may keep the graph longer than the movie.
    explicit FakeMovie(std::shared_ptr<LMOutputAudioGraph> graph) : graph(std::move(graph))
    {
        this->graph->setDelegate(this);
    }
    ~FakeMovie() override { graph->setDelegate(nullptr); }

    // Called from the graph while it serves the device. It only queues the work and returns true
    // for "queued"; the graph counts a top-up as pending until the queued operation calls
    // topUpFinished().
    bool decodeMoreAudioDataToAudioOutput(LMOutputAudioGraph *g) override
    {
        ++requests;
        queue.push_back([this, g] {
            topUp();
            g->topUpFinished();
        });
        return true;
    }

    void topUp()
    {
        // A request that runs late finds enough audio and adds nothing, so a repeated top-up
        // cannot pile up data.
        if (graph->bufferFrames() > 2047)
            return;
        // Two interleaved channels, hence 4096 floats for 2048 frames. The phase is a member so
        // that one block can continue the sine of the block before.
        std::vector<float> block(2 * 2048);
        kvtest::fillSine(block.data(), 2048, 441.0, 0.5, 44100, phase);
        decode_samples_ += 2048;
        graph->writeSample(block.data(), 2048);
    }

    void runQueue()
    {
        // Each operation is moved out and popped before it runs, so one that queues another leaves
        // the deque consistent, and the loop runs the new one too.
        while (!queue.empty()) {
            auto op = std::move(queue.front());
            queue.pop_front();
            op();
        }
    }

    std::int64_t currentTime() const
    {
        // Microseconds. With 2048 frames decoded and 1024 still waiting, 1024 have been mixed:
        // 1024 / 44100 s gives 23219 after truncation, on top of the seek point.
        return seek_point_ + std::int64_t(1000000.0 * (decode_samples_ - double(graph->bufferFrames())) / 44100.0);
    }

    std::shared_ptr<LMOutputAudioGraph> graph;
    std::deque<std::function<void()>> queue;
    int requests = 0;
    double phase = 0;
    double decode_samples_ = 0;
    std::int64_t seek_point_ = 0;
};

class AudioGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh sink for each test keeps frame counts and recorded output apart. It must be
        // current before a graph starts, and it records output so that takeOutput() has something
        // to return.
        sink = kv::NullAudioSink::create();
        sink->setKeepsOutput(true);
        kv::AudioBackend::setCurrent(sink);
    }
    void TearDown() override { kv::AudioBackend::setCurrent(nullptr); }

    std::shared_ptr<kv::NullAudioSink> sink;
};

std::vector<float> ramp(std::size_t frames, float start)
{
    std::vector<float> v(2 * frames);
    // The value rises per sample and not per frame, so left and right differ and a swapped channel
    // or a shifted block shows in a comparison.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = start + float(i) * 1e-4f;
    return v;
}

} // namespace

TEST_F(AudioGraphTest, OpensTheDeviceOnlyWhilePlaying)
{
    auto graph = LMOutputAudioGraph::create();
    EXPECT_FALSE(graph->isStart());
    EXPECT_EQ(sink->runningOutputCount(), 0);
    graph->start();
    EXPECT_TRUE(graph->isStart());
    EXPECT_EQ(sink->runningOutputCount(), 1);
    graph->stop();
    EXPECT_FALSE(graph->isStart());
    EXPECT_EQ(sink->runningOutputCount(), 0);
    graph->start(); // each play builds the set-up again
    EXPECT_TRUE(graph->isStart());
}

TEST_F(AudioGraphTest, StartFailureLeavesItStoppedAndSilent)
{
    kv::AudioStreamFormat other;
    other.sampleRate = 48000;
    // Replaces the fixture's sink with one whose format the graph cannot start on. The failure
    // shows only in isStart(); start() reports nothing itself.
    kv::AudioBackend::setCurrent(kv::NullAudioSink::create(other));
    auto graph = LMOutputAudioGraph::create();
    graph->start();
    EXPECT_FALSE(graph->isStart());
}

TEST_F(AudioGraphTest, RateStaysAtNormalSpeed)
{
    auto graph = LMOutputAudioGraph::create();
    EXPECT_FLOAT_EQ(graph->rate(), 1.0f);
    graph->setRate(1.0f);
    // Any other speed is ignored and not stored, as the next check shows.
    graph->setRate(2.0f);
    EXPECT_FLOAT_EQ(graph->rate(), 1.0f);
}

TEST_F(AudioGraphTest, UnderrunKeepsThePartialDataThenSilence)
{
    auto graph = LMOutputAudioGraph::create();
    const std::vector<float> data = ramp(1000, 0.1f); // 8000 bytes
    graph->writeSample(data.data(), 1000);
    // Filled with 7 so that samples the graph failed to overwrite would not pass for silence. Of
    // the 4096 samples, the first 2000 must be the data and the other 2096 zero.
    std::vector<float> slice(2 * 2048, 7.0f);
    kv::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, std::uint32_t(slice.size() * sizeof(float)), slice.data()};
    EXPECT_TRUE(graph->streamReadSampleNumberFrames(0, &list, 2048));
    for (std::size_t i = 0; i < slice.size(); ++i)
        ASSERT_FLOAT_EQ(slice[i], i < data.size() ? data[i] : 0.0f) << i;
    EXPECT_EQ(graph->bufferFrames(), 0u);

    // readSample reports whether the slice was whole.
    graph->writeSample(data.data(), 1000);
    // Exactly the 1000 waiting frames are asked for, which counts as whole; the next call finds
    // the buffer empty and even one frame is short.
    EXPECT_TRUE(graph->readSample(slice.data(), 1000));
    EXPECT_FALSE(graph->readSample(slice.data(), 1));
}

TEST_F(AudioGraphTest, OneTopUpPendingAtATime)
{
    auto graph = LMOutputAudioGraph::create();
    FakeMovie movie(graph);
    graph->start();
    // Many device slices while the decode queue is busy: one operation is queued.
    sink->advanceFrames(20 * 512);
    // The 20 slices all found the buffer short, but the pending flag from the first one held back
    // the other 19 requests.
    EXPECT_EQ(movie.queue.size(), 1u);
    EXPECT_TRUE(graph->isTopUpPending());
    movie.runQueue();
    EXPECT_FALSE(graph->isTopUpPending());
    EXPECT_EQ(graph->bufferFrames(), 2048u);
    // Leaves 2048 - 512 = 1536 frames, below the mark, so the graph may ask again now that the
    // first top-up has finished.
    sink->advanceFrames(512);
    EXPECT_EQ(movie.queue.size(), 1u);

    // A delegate that queues nothing leaves no flag behind.
    struct Refusing : LMOutputAudioGraphDelegate {
        int asked = 0;
        bool decodeMoreAudioDataToAudioOutput(LMOutputAudioGraph *) override { return ++asked, false; }
    } refusing;
    // The movie's second top-up is still queued and will not run. The count of 3 below therefore
    // also needs the change of delegate to release the pending flag.
    graph->setDelegate(&refusing);
    sink->advanceFrames(3 * 512);
    EXPECT_EQ(refusing.asked, 3);
    EXPECT_FALSE(graph->isTopUpPending());
    graph->stop();
    // Must come before refusing goes out of scope, since the graph holds only a pointer to it.
    graph->setDelegate(nullptr);
}

TEST_F(AudioGraphTest, ClockFollowsConsumption)
{
    auto graph = LMOutputAudioGraph::create();
    FakeMovie movie(graph);
    movie.seek_point_ = 10000000;
    // Prime the buffer as a play after a seek does.
    graph->decodeMoreAudioDataToAudioOutput();
    // Without this first block the opening slice would be silence, and the tone check below would
    // see a gap.
    movie.runQueue();
    graph->start();
    for (int i = 0; i < 200; ++i) {
        sink->advance(5ms);
        // Refilling after each 5 ms step keeps the buffer from running dry, which the clock relies
        // on: it counts frames taken from the buffer, not silence.
        movie.runQueue();
        const std::int64_t played = std::int64_t(sink->framesPlayed() * 1000000 / 44100);
        // Both sides are cut to whole microseconds separately, so they may differ by one.
        ASSERT_NEAR(movie.currentTime(), 10000000 + played, 1) << "after " << sink->framesPlayed() << " frames";
    }
    // 200 steps of 5 ms make one second. A step is 220.5 frames, so the sink has to carry the half
    // frame over to reach exactly 44100.
    EXPECT_EQ(sink->framesPlayed(), 44100u);
    // The device played the tone without gaps.
    const std::vector<float> out = sink->takeOutput();
    const std::vector<float> mono = kvtest::leftChannel(out);
    EXPECT_NEAR(kvtest::zeroCrossingFrequency(mono, 44100), 441.0, 1.0);
    // A sine of amplitude 0.5 has an RMS of about 0.354; stretches of silence would lower it.
    EXPECT_NEAR(kvtest::rms(mono), 0.5 / std::sqrt(2.0), 0.005);
    graph->stop();
    const std::int64_t stopped = movie.currentTime();
    sink->advance(100ms);
    EXPECT_EQ(movie.currentTime(), stopped) << "the clock stands while paused";
}

TEST_F(AudioGraphTest, VolumeHalfHalvesSamples)
{
    auto graph = LMOutputAudioGraph::create();
    graph->setVolume(0.5f);
    EXPECT_FLOAT_EQ(graph->volume(), 0.5f);
    const std::vector<float> data = ramp(512, 0.2f);
    graph->writeSample(data.data(), 512);
    graph->start();
    sink->advanceFrames(512);
    const std::vector<float> out = sink->takeOutput();
    ASSERT_EQ(out.size(), data.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], data[i] * 0.5f);
}

TEST_F(AudioGraphTest, ClearDuringPlaybackGivesSilenceUntilNewAudio)
{
    auto graph = LMOutputAudioGraph::create();
    const std::vector<float> data = ramp(4096, 0.3f);
    graph->writeSample(data.data(), 4096);
    graph->start();
    sink->advanceFrames(512);
    // Drops the 3584 frames that have not been played. With no delegate set nothing refills the
    // buffer, so the next 1024 frames are silent while the graph keeps running.
    graph->clearBuffer();
    sink->advanceFrames(1024);
    graph->writeSample(data.data(), 512);
    sink->advanceFrames(512);
    const std::vector<float> out = sink->takeOutput();
    // 512 + 1024 + 512 frames in two channels. In samples, audio ends at 1024, silence at 3072,
    // and the new audio starts again from data[0].
    ASSERT_EQ(out.size(), 2u * 2048);
    for (std::size_t i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ(out[i], data[i]);
    for (std::size_t i = 1024; i < 3072; ++i)
        ASSERT_EQ(out[i], 0.0f);
    for (std::size_t i = 3072; i < 4096; ++i)
        ASSERT_FLOAT_EQ(out[i], data[i - 3072]);
}

TEST_F(AudioGraphTest, SeveralGraphsPlayTogether)
{
    auto music = LMOutputAudioGraph::create();
    auto voice = LMOutputAudioGraph::create();
    auto clip = LMOutputAudioGraph::create();
    const std::vector<float> a(2 * 256, 0.1f), b(2 * 256, 0.2f), c(2 * 256, 0.3f);
    music->writeSample(a.data(), 256);
    voice->writeSample(b.data(), 256);
    clip->writeSample(c.data(), 256);
    // The muted graph still runs and counts as an output, but adds nothing: 0.1 + 0.2 + 0 = 0.3,
    // where an audible clip would give 0.6.
    clip->setVolume(0.0f);
    for (auto *g : {&music, &voice, &clip})
        (*g)->start();
    EXPECT_EQ(sink->runningOutputCount(), 3);
    sink->advanceFrames(256);
    for (float x : sink->takeOutput())
        ASSERT_NEAR(x, 0.3f, 1e-6);
}

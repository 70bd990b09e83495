// The test sink: its clock, gains, mixing of several streams, the monitor and the WAV file.
#include "platform/audio/AudioProcessingGraph.h"
#include "platform/audio/NullAudioSink.h"

#include "support/AudioSignals.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A call-back that delivers a constant value and counts the frames asked for.
struct ConstantSource {
    float value = 0.25f;
    std::size_t frames = 0;
    // Handed back to the sink after each pull; false means the source had nothing to play.
    bool answer = true;
    kv::AudioPullCallback callback()
    {
        // The lambda keeps a pointer to this object, so a source must outlive its stream. The
        // tests declare the source first, which destroys it last.
        return [this](float *out, std::size_t n) {
            frames += n;
            // Frames are interleaved stereo, so n frames are 2 * n floats.
            for (std::size_t i = 0; i < 2 * n; ++i)
                out[i] = value;
            return answer;
        };
    }
};

} // namespace

TEST(NullAudioSink, ClockPullsExactlyTheFramesDue)
{
    auto sink = kv::NullAudioSink::create();
    ConstantSource source;
    auto stream = sink->createOutputStream("s", kv::AudioStreamFormat(), source.callback());
    sink->advance(10ms);
    EXPECT_EQ(source.frames, 0u) << "nothing plays before start";
    ASSERT_TRUE(stream->start());
    // 100000 steps of 10 us are one second: fractions of a frame carry over.
    for (int i = 0; i < 100000; ++i)
        sink->advance(10us);
    // Each step is worth 0.441 of a frame. Dropping the fraction at each step would give 0 frames;
    // carried over, 100000 * 0.441 makes 44100.
    EXPECT_EQ(source.frames, 44100u);
    EXPECT_EQ(stream->framesRendered(), 44100u);
    sink->advanceFrames(1000);
    EXPECT_EQ(source.frames, 45100u);
    stream->stop();
    sink->advance(1s);
    EXPECT_EQ(source.frames, 45100u) << "a stopped stream is not pulled";
}

TEST(NullAudioSink, MixesStreamsWithTheirGainsAndFeedsTheMonitor)
{
    auto sink = kv::NullAudioSink::create();
    // Keeps the mix in memory for takeOutput below.
    sink->setKeepsOutput(true);
    ConstantSource music, voice, clip;
    music.value = 0.5f;
    voice.value = 0.25f;
    clip.value = 0.125f;
    clip.answer = false; // a source with nothing to give plays silence, whatever it wrote
    auto m = sink->createOutputStream("music", {}, music.callback());
    auto v = sink->createOutputStream("voice", {}, voice.callback());
    auto c = sink->createOutputStream("clip", {}, clip.callback());
    m->setGain(0.5f);
    // A gain above 1 amplifies and must not be cut back to 1.
    v->setGain(2.0f);
    std::vector<float> monitored;
    // The monitor is opened like any input, under the name the sink gives for it, and is handed
    // what the outputs play.
    auto monitor = sink->createInputStream("rec", sink->monitorName(), {}, [&](const float *p, std::size_t n) {
        monitored.insert(monitored.end(), p, p + 2 * n);
    });
    ASSERT_TRUE(m->start() && v->start() && c->start() && monitor->start());
    // The clip counts as running although it only gives silence; the monitor is an input and does
    // not count.
    EXPECT_EQ(sink->runningOutputCount(), 3);
    sink->advanceFrames(1500);
    const std::vector<float> out = sink->takeOutput();
    ASSERT_EQ(out.size(), 3000u);
    // 0.5 * 0.5 + 0.25 * 2 = 0.75. Had the clip's samples been mixed in despite its false answer,
    // the sum would be 0.875.
    for (float x : out)
        ASSERT_FLOAT_EQ(x, 0.5f * 0.5f + 0.25f * 2.0f);
    // Compared exactly: the monitor gets the finished mix, after the gains, with no block missing
    // or repeated.
    EXPECT_EQ(monitored, out);
    EXPECT_EQ(sink->systemAudioSourceName(), "null.monitor");
}

TEST(NullAudioSink, RefusesAnotherFormatOrSource)
{
    auto sink = kv::NullAudioSink::create();
    ConstantSource source;
    kv::AudioStreamFormat other;
    other.sampleRate = 48000;
    auto stream = sink->createOutputStream("s", other, source.callback());
    // Creating the stream still gives an object; the refusal only shows when it is started.
    EXPECT_FALSE(stream->start());
    // The sink's one source here is its monitor, so any other name is refused at the start.
    auto input = sink->createInputStream("r", "mic", {}, [](const float *, std::size_t) {});
    EXPECT_FALSE(input->start());
}

TEST(NullAudioSink, WritesAFloatWaveFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.wav");
    auto sink = kv::NullAudioSink::create();
    ConstantSource source;
    auto stream = sink->createOutputStream("s", {}, source.callback());
    ASSERT_TRUE(stream->start());
    // Set before the clock moves, so the file gets every frame from the first on.
    ASSERT_TRUE(sink->setOutputFile(path));
    sink->advanceFrames(441);
    // An empty path ends the file, which has to happen before its lengths and size are read back.
    ASSERT_TRUE(sink->setOutputFile(QString()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A header of 44 bytes, then 441 frames of two 4-byte floats: 44 + 3528 = 3572.
    ASSERT_EQ(bytes.size(), 44 + 441 * 8);
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 20), 3); // float
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 24), 44100u);
    // The length of the sample data alone, without the header; the first sample follows at byte
    // 44.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40), 441u * 8);
    EXPECT_FLOAT_EQ(qFromLittleEndian<float>(bytes.constData() + 44), 0.25f);
}

TEST(AudioProcessingGraph, PullsThroughConverterAndTimePitch)
{
    auto sink = kv::NullAudioSink::create();
    sink->setKeepsOutput(true);
    kv::AudioProcessingGraph graph;
    graph.setBackend(sink);
    const auto conv = graph.addNode(kv::kAudioUnitTypeFormatConverter, kv::kAudioUnitSubTypeConverter);
    const auto pitch = graph.addNode(kv::kAudioUnitTypeFormatConverter, kv::kAudioUnitSubTypeTimePitch);
    const auto out = graph.addNode(kv::kAudioUnitTypeOutput, kv::kAudioUnitSubTypeDefaultOutput);
    ASSERT_TRUE(conv && pitch && out);
    // 0 is the answer for a unit the graph does not offer, which is why the ids above can be
    // tested as true or false.
    EXPECT_EQ(graph.addNode(kv::fourCharCode("aumu"), kv::fourCharCode("dls ")), 0);
    ASSERT_TRUE(graph.connect(conv, 0, pitch, 0));
    ASSERT_TRUE(graph.connect(pitch, 0, out, 0));
    EXPECT_FALSE(graph.connect(out, 0, conv, 0)) << "an output feeds nothing";
    // conv already feeds pitch, so this link would close a ring and a pull would never reach a
    // source.
    EXPECT_FALSE(graph.connect(pitch, 0, conv, 0)) << "no cycles";

    std::size_t asked = 0;
    // conv has no node before it, so this call-back feeds its input. Pulls start at the output and
    // travel back through pitch to here.
    graph.unit(conv)->setRenderCallback(0, [&](std::uint32_t, kv::AudioBufferList &list, std::uint32_t n) {
        asked += n;
        auto *p = static_cast<float *>(list.buffers[0].data);
        for (std::uint32_t i = 0; i < 2 * n; ++i)
            p[i] = 0.4f;
        return true;
    });
    EXPECT_FALSE(graph.unit(pitch)->setParameter(kv::AudioUnitParameter::Rate, kv::AudioUnitScope::Global, 2.0f));
    // The refused rate leaves the old value in place. At rate 1 the time pitch unit needs as many
    // frames as it gives, which the count of 100 below relies on.
    EXPECT_FLOAT_EQ(graph.unit(pitch)->parameter(kv::AudioUnitParameter::Rate, kv::AudioUnitScope::Global), 1.0f);
    EXPECT_TRUE(graph.unit(out)->setParameter(kv::AudioUnitParameter::Volume, kv::AudioUnitScope::Global, 0.5f));

    EXPECT_FALSE(graph.initialize()) << "not open yet";
    ASSERT_TRUE(graph.open());
    ASSERT_TRUE(graph.initialize());
    EXPECT_EQ(sink->runningOutputCount(), 0) << "initialising opens nothing";
    ASSERT_TRUE(graph.start());
    EXPECT_TRUE(graph.isRunning());
    sink->advanceFrames(100);
    EXPECT_EQ(asked, 100u);
    // The source's 0.4 times the output unit's volume of 0.5.
    for (float x : sink->takeOutput())
        ASSERT_FLOAT_EQ(x, 0.2f);
    EXPECT_FALSE(graph.connect(conv, 0, out, 0)) << "connections are fixed while initialised";
    graph.stop();
    graph.uninitialize();
    EXPECT_FALSE(graph.isRunning());
    EXPECT_EQ(sink->runningOutputCount(), 0);
}

// The audio recorder on the test sink: a clock the test moves, buffers the test delivers, files
// read back with ffprobe and ffmpeg.
#include "capture/AudioRecorder.h"
#include "capture/KextInstallControl.h"

#include "platform/audio/NullAudioSink.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr std::size_t kBuffer = 512;
// The test clock counts nanoseconds, so this is one millisecond.
constexpr std::uint64_t kMs = 1000000;

// A recorder on a null sink's monitor, driven by a test clock: each buffer advances the clock
// and the sink by 512 frames.
class RecorderRig {
public:
    // The recorder reads its time from `now`, so a test decides how much time passes between two
    // buffers.
    RecorderRig() : sink(kv::NullAudioSink::create()), recorder(sink, [this] { return now.load(); })
    {
        sink->setKeepsOutput(false);
    }

    // The default step is what 512 frames last at 44100 Hz: 512 * 1000000000 / 44100 = 11609977
    // ns, about 11.6 ms. A larger step acts as a stall: the clock moves further, but the sink
    // still delivers only 512 frames. The clock moves first, so the recorder sees the new time
    // when the buffer arrives.
    void buffers(int count, std::uint64_t step = kBuffer * 1000000000ULL / 44100)
    {
        for (int i = 0; i < count; ++i) {
            now += step;
            sink->advanceFrames(kBuffer);
        }
    }
    // The length is in seconds. Adding 0.5 rounds to the nearest frame, since a product such as
    // 5119.9999 would otherwise be cut to 5119.
    std::int64_t frames() const { return std::int64_t(recorder.recordFileLength() * 44100 + 0.5); }

    // Plays a constant value into the sink (its monitor records it).
    void playConstant(float value)
    {
        // The samples are interleaved stereo, so n frames are 2 * n floats. `value` is captured by
        // copy because the call-back runs after this method has returned.
        output = sink->createOutputStream("tone", {}, [value](float *out, std::size_t n) {
            std::fill(out, out + 2 * n, value);
            return true;
        });
        ASSERT_TRUE(output->start());
    }

    // The order of these members matters. The recorder is built after the sink and clock it uses
    // and destroyed before them, and the folder goes last, after the recorder has let go of its
    // file.
    kvtest::FixtureDir dir;
    std::shared_ptr<kv::NullAudioSink> sink;
    std::atomic<std::uint64_t> now{1000 * kMs};
    AudioRecorder recorder;
    std::unique_ptr<kv::AudioOutputStream> output;
};

} // namespace

TEST(AudioRecorder, OffersTheDefaultOutputsMonitorAsSystemAudio)
{
    RecorderRig rig;
    // The null sink has no real input: only its monitor, offered as system audio.
    EXPECT_TRUE(rig.recorder.audioInputDevices().isEmpty());
    const QVariantMap system = rig.recorder.computerAudioInputDevice();
    EXPECT_EQ(system.value("DeviceName").toString(), QStringLiteral("Quorvin System Audio"));
    EXPECT_EQ(system.value("DeviceUID").toString(), QStringLiteral("null.monitor"));
    EXPECT_EQ(system.value("DeviceID").toUInt(), BuildInAudioRecord::deviceIdForSourceName("null.monitor"));
    EXPECT_EQ(rig.recorder.allAudioInputDevices(), QList<QVariantMap>{system});

    EXPECT_TRUE(rig.recorder.configComputerAudioDevice());
    // The second call returns false because a device is already chosen; choosing one by number, as
    // below, still works.
    EXPECT_FALSE(rig.recorder.configComputerAudioDevice()) << "a chosen device is kept";
    EXPECT_TRUE(rig.recorder.configAudioDeviceID(system.value("DeviceID").toUInt()));
    EXPECT_EQ(rig.recorder.audioRecorder()->deviceSourceName(), QStringLiteral("null.monitor"));
}

TEST(AudioRecorder, InputIsOpenOnlyWhileMonitoredOrRecording)
{
    RecorderRig rig;
    BuildInAudioRecord *engine = rig.recorder.audioRecorder();
    ASSERT_TRUE(rig.recorder.configComputerAudioDevice());
    EXPECT_FALSE(engine->isCapturing()) << "choosing a device opens nothing";
    ASSERT_TRUE(rig.recorder.openMonitoring());
    EXPECT_TRUE(engine->isCapturing());
    rig.recorder.closeMonitoring();
    EXPECT_FALSE(engine->isCapturing());

    ASSERT_TRUE(rig.recorder.setOutputPath(rig.dir.file("a.wav")));
    ASSERT_TRUE(rig.recorder.start());
    EXPECT_TRUE(engine->isCapturing());
    // The meter and the recording share one input. Closing the meter may end the capture only when
    // no recording needs it.
    rig.recorder.openMonitoring();
    rig.recorder.closeMonitoring();
    EXPECT_TRUE(engine->isCapturing()) << "a recording keeps its input";
    EXPECT_TRUE(rig.recorder.stop());
    EXPECT_FALSE(engine->isCapturing());
}

TEST(AudioRecorder, LevelIsTheAbsolutePeakAfterGainAndTheDevicesVolumeIsLeftAlone)
{
    RecorderRig rig;
    rig.playConstant(-0.4f); // a negative-only signal
    ASSERT_TRUE(rig.recorder.configComputerAudioDevice());
    ASSERT_TRUE(rig.recorder.openMonitoring());
    // No buffer has arrived yet, so there is no peak to show.
    EXPECT_EQ(rig.recorder.audioLevel(), 0.0);
    rig.buffers(2);
    EXPECT_NEAR(rig.recorder.audioLevel(), 0.4, 1e-6);
    // The gain is applied to the recorded samples: 0.4 * 2.0 gives 0.8, while the source's own
    // volume stays at 1.0.
    rig.recorder.setRecordVolume(2.0);
    rig.buffers(1);
    EXPECT_NEAR(rig.recorder.audioLevel(), 0.8, 1e-6);
    EXPECT_EQ(rig.sink->sources().value(0).volume, 1.0);
}

TEST(AudioRecorder, FailuresAreReported)
{
    RecorderRig rig;
    EXPECT_FALSE(rig.recorder.start()) << "no device";
    EXPECT_FALSE(rig.recorder.isStart());
    EXPECT_FALSE(rig.recorder.lastError().isEmpty());

    // A device the server does not have: starting fails instead of recording nothing.
    ASSERT_TRUE(rig.recorder.configAudioDevice({{"DeviceUID", "no.such.source"}}));
    // The path is valid, so the failure of start() below can only come from the device.
    ASSERT_TRUE(rig.recorder.setOutputPath(rig.dir.file("b.m4a")));
    EXPECT_FALSE(rig.recorder.start());
    EXPECT_FALSE(rig.recorder.isStart());
    EXPECT_TRUE(rig.recorder.lastError().contains("no.such.source"));
    EXPECT_FALSE(rig.recorder.configAudioDeviceID(12345)) << "an unknown number chooses nothing";

    // The folder "missing" does not exist. A refused path leaves the recorder with no output path.
    EXPECT_FALSE(rig.recorder.setOutputPath(rig.dir.file("missing/c.wav")));
    EXPECT_TRUE(rig.recorder.outputPath().isEmpty());
}

// The writer keeps the file in step with the clock: a stall the device did not cover is filled
// with silence when it is long enough to matter and short enough to be real.
TEST(AudioRecorder, GapsAreFilledWithSilenceByTheClock)
{
    struct Case {
        const char *name;
        std::uint64_t stallMs;
        bool paused;
        int lowest, highest; // silent buffers written after the stalled buffer
    };
    // One second is 1000 / 11.61, about 86 buffers, and the range of 85 to 87 leaves room for the
    // stalled buffer itself and for rounding. A stall of 0.1 s would be about 8 buffers, yet none
    // may be written.
    const Case cases[] = {
        {"1 s stall", 1000, false, 85, 87},
        {"0.1 s stall is not filled", 100, false, 0, 0},
        {"10 s stall is not counted", 10000, false, 0, 0},
        {"a pause is not owed", 3000, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        ASSERT_TRUE(rig.recorder.configComputerAudioDevice());
        ASSERT_TRUE(rig.recorder.setOutputPath(rig.dir.file("gap.wav")));
        ASSERT_TRUE(rig.recorder.start());
        // Ten buffers on time come first, so the stall falls inside a running recording and the
        // count starts from a known length.
        rig.buffers(10);
        EXPECT_EQ(rig.frames(), 10 * std::int64_t(kBuffer));
        if (c.paused) {
            ASSERT_TRUE(rig.recorder.pause());
            rig.buffers(5); // metered, not written
            // The clock moves on 3 s with no buffer delivered. Recording then resumes with one
            // ordinary buffer, which must not bring silence for the pause.
            rig.now += c.stallMs * kMs;
            ASSERT_TRUE(rig.recorder.start());
            rig.buffers(1);
        } else {
            // A single buffer arrives after the whole stall.
            rig.buffers(1, c.stallMs * kMs);
        }
        // Both branches write 11 buffers of their own, ten before the stall or pause and one after
        // it; the rest is silence. A file of 97 buffers would give 97 - 11 = 86.
        const std::int64_t silent = (rig.frames() - 11 * std::int64_t(kBuffer)) / std::int64_t(kBuffer);
        EXPECT_GE(silent, c.lowest);
        EXPECT_LE(silent, c.highest);
        const std::int64_t expected = rig.frames();
        ASSERT_TRUE(rig.recorder.stop());
        // The decoded samples are interleaved stereo, so half their number is the number of
        // frames.
        const auto samples = encodetest::decodeSamples(rig.dir.file("gap.wav"));
        EXPECT_EQ(std::int64_t(samples.size() / 2), expected) << "every counted frame reaches the file";
    }
}

// Ten seconds are 441000 frames, about 861 buffers. Each delivered buffer can add itself and 100
// silent ones, 101 in all, so the ninth is the first that can reach the length (9 * 101 = 909).
TEST(AudioRecorder, RequiredLengthIsReachedWithSilence)
{
    RecorderRig rig;
    ASSERT_TRUE(rig.recorder.configComputerAudioDevice());
    ASSERT_TRUE(rig.recorder.setOutputPath(rig.dir.file("long.wav")));
    ASSERT_TRUE(rig.recorder.start());
    rig.recorder.setRecordFileLength(10.0);
    rig.buffers(1);
    EXPECT_EQ(rig.frames(), 101 * std::int64_t(kBuffer)) << "at most 100 silent buffers per buffer";
    rig.buffers(10);
    // Eleven buffers could bring 1111 in all, so these bounds show that the filling stops near the
    // required length. The file may end up to 16 buffers short, about 0.19 s, or run over by the
    // 11 delivered ones.
    EXPECT_GT(rig.frames(), std::int64_t(10 * 44100) - 16 * std::int64_t(kBuffer));
    EXPECT_LE(rig.frames(), std::int64_t(10 * 44100) + 11 * std::int64_t(kBuffer));
}

// The extension picks the kind: "wav" in any case gives 32-bit PCM WAV, anything else M4A.
TEST(AudioRecorder, ExtensionChoosesTheFileKind)
{
    struct Case {
        const char *file;
        const char *container;
        const char *codec;
    };
    // The names cover upper case, an unknown extension and no extension at all. For the MP4 family
    // ffprobe reports one list of names as the format, so the whole list is compared.
    const Case cases[] = {
        {"a.WAV", "wav", "pcm_s32le"},
        {"b.wav", "wav", "pcm_s32le"},
        {"c.m4a", "mov,mp4,m4a,3gp,3g2,mj2", "aac"},
        {"d.voice", "mov,mp4,m4a,3gp,3g2,mj2", "aac"},
        {"e", "mov,mp4,m4a,3gp,3g2,mj2", "aac"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        RecorderRig rig;
        rig.playConstant(0.25f);
        ASSERT_TRUE(rig.recorder.configComputerAudioDevice());
        const QString path = rig.dir.file(c.file);
        ASSERT_TRUE(rig.recorder.setOutputPath(path));
        EXPECT_EQ(rig.recorder.outputPath(), path);
        ASSERT_TRUE(rig.recorder.start());
        rig.buffers(100);
        ASSERT_TRUE(rig.recorder.stop());
        // Stopping clears the path, so the next recording needs a new one.
        EXPECT_TRUE(rig.recorder.outputPath().isEmpty());
        const encodetest::Probe probe = encodetest::probe(path);
        ASSERT_TRUE(probe.ok());
        EXPECT_EQ(probe.format.value("format_name").toString(), QString::fromLatin1(c.container));
        const QJsonObject audio = probe.stream("audio");
        EXPECT_EQ(audio.value("codec_name").toString(), QString::fromLatin1(c.codec));
        EXPECT_EQ(encodetest::number(audio, "sample_rate"), 44100);
        EXPECT_EQ(audio.value("channels").toInt(), 2);
        // 100 buffers are 51200 frames, about 1.16 s. The tolerance leaves room for the padding
        // AAC adds.
        EXPECT_NEAR(encodetest::number(probe.format, "duration"), 100.0 * kBuffer / 44100, 0.05);
    }
}

// Start, stop and new files while the capture thread keeps delivering; then the recorder goes
// away under a running call-back.
TEST(AudioRecorder, StopDuringCallbacksIsClean)
{
    kvtest::FixtureDir dir;
    auto sink = kv::NullAudioSink::create();
    auto tone = sink->createOutputStream("tone", {}, [](float *out, std::size_t n) {
        std::fill(out, out + 2 * n, 0.5f);
        return true;
    });
    ASSERT_TRUE(tone->start());
    std::atomic<bool> running{true};
    // 64 frames last about 1.45 ms at 44100 Hz, so call-backs keep arriving while the main thread
    // starts and stops recordings.
    std::thread capture([&] {
        while (running.load()) { // about real time, in small pieces
            sink->advanceFrames(64);
            std::this_thread::sleep_for(std::chrono::microseconds(1400));
        }
    });
    for (int round = 0; round < 3; ++round) {
        auto recorder = std::make_unique<AudioRecorder>(sink);
        ASSERT_TRUE(recorder->configComputerAudioDevice());
        // With the meter open, capture also goes on between two files, so setOutputPath() and
        // start() run against live call-backs.
        recorder->openMonitoring();
        for (int i = 0; i < 20; ++i) {
            // Odd rounds of the inner loop write WAV and even ones M4A, so both writers are opened
            // and closed under load.
            const QString path = dir.file(QStringLiteral("s%1-%2.%3").arg(round).arg(i).arg(i % 2 ? "wav" : "m4a"));
            ASSERT_TRUE(recorder->setOutputPath(path));
            ASSERT_TRUE(recorder->start());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Every third recording is also paused and resumed. With about 2 ms each, a file may
            // hold very few buffers or none, and stop() must still succeed.
            if (i % 3 == 0) {
                recorder->pause();
                recorder->start();
            }
            EXPECT_TRUE(recorder->stop()) << qPrintable(recorder->lastError());
        }
        ASSERT_TRUE(recorder->setOutputPath(dir.file(QStringLiteral("last%1.wav").arg(round))));
        ASSERT_TRUE(recorder->start());
        recorder.reset(); // destroyed while recording and capturing
    }
    // The thread uses the sink by reference, so it is joined before the sink goes out of scope.
    running = false;
    capture.join();
}

// Installing and uninstalling succeed with nothing to install, because system audio comes from the
// default output's monitor, the same "null.monitor" source the recorder offers. The started state
// simply follows the start and stop calls.
TEST(KextInstallControl, NeedsNoDriverAndFollowsTheDefaultOutput)
{
    auto sink = kv::NullAudioSink::create();
    KextInstallControl control(sink);
    EXPECT_TRUE(KextInstallControl::install());
    EXPECT_TRUE(KextInstallControl::uninstall());
    EXPECT_TRUE(control.isExist());
    EXPECT_EQ(control.captureSystemAudioPath(), QStringLiteral("null.monitor"));
    EXPECT_FALSE(control.captureComputerAudioIsUSBDevice());
    EXPECT_FALSE(control.isStartCaptureSystemAudio());
    control.startCaptureSystemAudio();
    EXPECT_TRUE(control.isStartCaptureSystemAudio());
    control.stopCaptureSystemAudio();
    EXPECT_FALSE(control.isStartCaptureSystemAudio());
}

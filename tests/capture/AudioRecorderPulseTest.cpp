// Recording what the sound server plays: a sine on the default output, recorded from its
// monitor (CI starts a private server with a null sink; elsewhere the tests skip).
#include "capture/AudioRecorder.h"

#include "platform/audio/PulseAudioBackend.h"
#include "support/AudioSignals.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"
#include "support/SoundServerLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(AudioRecorderPulse, RecordsTheSystemAudioIntoWavAndM4a)
{
    kvtest::SoundServerLock soundServer;
    auto backend = std::make_shared<kv::PulseAudioBackend>(QStringLiteral("Korvane tests"), 3000);
    if (!backend->isServerAvailable())
        GTEST_SKIP() << "no sound server answers";
    double phase = 0.0;
    auto tone = backend->createOutputStream("sine", {}, [&phase](float *out, std::size_t n) {
        kvtest::fillSine(out, n, 1000.0, 0.5, 44100, phase);
        return true;
    });
    ASSERT_TRUE(tone->start());
    kvtest::FixtureDir dir;
    for (const char *name : {"voice.wav", "voice.m4a"}) {
        SCOPED_TRACE(name);
        AudioRecorder recorder(backend);
        ASSERT_TRUE(recorder.configComputerAudioDevice()) << qPrintable(recorder.lastError());
        // As the window does: the meter runs first; recording starts once the tone is heard.
        ASSERT_TRUE(recorder.openMonitoring()) << qPrintable(recorder.lastError());
        for (int i = 0; i < 250 && recorder.audioLevel() < 0.4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GT(recorder.audioLevel(), 0.4) << "the tone does not reach the monitor";
        const QString path = dir.file(QString::fromLatin1(name));
        ASSERT_TRUE(recorder.setOutputPath(path)) << qPrintable(recorder.lastError());
        ASSERT_TRUE(recorder.start()) << qPrintable(recorder.lastError());
        const auto started = std::chrono::steady_clock::now();
        double level = 0.0;
        for (int i = 0; i < 100; ++i) { // polled like the level meter, every 0.02 s
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (i >= 50)
                level = std::max(level, recorder.audioLevel());
        }
        // The file is as long as the recording ran (a busy machine oversleeps the 2 s).
        const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_TRUE(recorder.stop()) << qPrintable(recorder.lastError());
        EXPECT_NEAR(level, 0.5, 0.05);

        const encodetest::Probe probe = encodetest::probe(path);
        ASSERT_TRUE(probe.ok());
        const QJsonObject audio = probe.stream("audio");
        EXPECT_EQ(encodetest::number(audio, "sample_rate"), 44100);
        EXPECT_EQ(audio.value("channels").toInt(), 2);
        EXPECT_NEAR(encodetest::number(probe.format, "duration"), ran, 0.15);
        const auto samples = encodetest::decodeSamples(path);
        const auto middle = kvtest::leftChannel(samples, 22050, 44100);
        EXPECT_NEAR(kvtest::zeroCrossingFrequency(middle, 44100), 1000.0, 5.0);
        EXPECT_NEAR(kvtest::rms(middle), 0.5 / std::sqrt(2.0), 0.05);
    }
}

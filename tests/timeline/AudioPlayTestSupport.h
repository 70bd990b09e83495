// Shared by the audio player tests: generated tones, the test sound device, and a way to let
// the device play while the movie's decode queue keeps up.
#pragma once

#include "media/LMFFMovie.h"
#include "platform/audio/NullAudioSink.h"
#include "support/AudioSignals.h"
#include "support/MediaFixtures.h"
#include "timeline/play/AudioPlayControl.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace audioplaytest {

struct Fixtures {
    kvtest::FixtureDir dir;
    QString tone1;   // 1 s, 440 Hz, stereo, amplitude 1/8
    QString tone3;   // 3 s, 440 Hz
    QString tone660; // 3 s, 660 Hz
    QString silentVideo;
};

inline Fixtures &fixtures()
{
    static Fixtures *f = [] {
        auto *made = new Fixtures;
        made->tone1 = kvtest::makeTone(made->dir, "tone1.wav", 1.0, 440);
        made->tone3 = kvtest::makeTone(made->dir, "tone3.wav", 3.0, 440);
        made->tone660 = kvtest::makeTone(made->dir, "tone660.wav", 3.0, 660);
        made->silentVideo = kvtest::makeVideo(made->dir, "silent.mp4", 0.5, 64, 48, 10, false);
        return made;
    }();
    return *f;
}

// A test with the null sink as the sound device (kept output) and the tones made.
class AudioSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(fixtures().tone1.isEmpty());
        ASSERT_FALSE(fixtures().tone3.isEmpty());
        ASSERT_FALSE(fixtures().tone660.isEmpty());
        sink = kv::NullAudioSink::create();
        sink->setKeepsOutput(true);
        kv::AudioBackend::setCurrent(sink);
    }
    void TearDown() override { kv::AudioBackend::setCurrent(nullptr); }

    // Lets the device take `frames` frames in periods of 512, the decode queue running after
    // each, as it would keep up in real time.
    void playFrames(const AudioPlayControl &player, std::uint64_t frames)
    {
        while (frames > 0) {
            const std::uint64_t step = std::min<std::uint64_t>(frames, 512);
            sink->advanceFrames(step);
            if (const auto movie = player.audio())
                movie->flushOperation();
            frames -= step;
        }
    }
    void settle(const AudioPlayControl &player)
    {
        if (const auto movie = player.audio())
            movie->flushOperation();
    }

    std::shared_ptr<kv::NullAudioSink> sink;
};

// Records the delegate calls in order.
class RecordingDelegate : public AudioPlayControlDelegate {
public:
    void playTimeForAudio(float time, float length) override
    {
        calls << QStringLiteral("time");
        times.push_back(time);
        lengths.push_back(length);
    }
    void playEndForAudio() override { calls << QStringLiteral("end"); }

    QStringList calls;
    std::vector<float> times;
    std::vector<float> lengths;
};

} // namespace audioplaytest

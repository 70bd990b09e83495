// A sound backend for recording tests: besides a test sink (NullAudioSink: outputs play into
// it and nothing sounds), one input device, "Test Microphone", that hears a steady 440 Hz tone:
// its stream delivers 10 ms of the tone every 10 ms from a thread of its own while it runs.
// Made without the microphone it stands for a computer with no input device. Header-only.
#pragma once

#include "platform/audio/NullAudioSink.h"
#include "support/AudioSignals.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kvtest {

// Forwards output streams and sink queries to one internal null sink, and adds the microphone on
// the input side only. The listing, the default source and stream creation test the same flag and
// name, so a recorder that takes the default or first listed source and opens it by name reaches
// the tone. Without the flag each of these input calls goes to the null sink too.
class ToneMicrophone : public kv::AudioBackend {
public:
    static constexpr const char *kSourceName = "test-mic";

    explicit ToneMicrophone(bool withMicrophone = true) : withMicrophone_(withMicrophone) {}

    std::unique_ptr<kv::AudioOutputStream> createOutputStream(const QString &name, const kv::AudioStreamFormat &format,
                                                              kv::AudioPullCallback callback,
                                                              const QString &sinkName) override
    {
        return sink_->createOutputStream(name, format, std::move(callback), sinkName);
    }
    std::unique_ptr<kv::AudioInputStream> createInputStream(const QString &name, const QString &sourceName,
                                                            const kv::AudioStreamFormat &format,
                                                            kv::AudioPushCallback callback) override
    {
        // The name must match exactly; an empty or different source name gets the null sink's
        // stream, even when the microphone is present.
        if (!withMicrophone_ || sourceName != QString::fromLatin1(kSourceName))
            return sink_->createInputStream(name, sourceName, format, std::move(callback));
        return std::make_unique<Stream>(name, sourceName, format, std::move(callback));
    }
    QList<kv::AudioDeviceInfo> sinks() override { return sink_->sinks(); }
    QList<kv::AudioDeviceInfo> sources() override
    {
        QList<kv::AudioDeviceInfo> list = sink_->sources();
        if (withMicrophone_) {
            kv::AudioDeviceInfo info;
            info.name = QString::fromLatin1(kSourceName);
            info.description = QStringLiteral("Test Microphone");
            // Put first, ahead of whatever the null sink lists, in agreement with
            // defaultSourceName().
            list.prepend(info);
        }
        return list;
    }
    QString defaultSinkName() override { return sink_->defaultSinkName(); }
    QString defaultSourceName() override
    {
        return withMicrophone_ ? QString::fromLatin1(kSourceName) : sink_->defaultSourceName();
    }

private:
    class Stream : public kv::AudioInputStream {
    public:
        using AudioInputStream::AudioInputStream;
        // The worker uses this object, so it must be joined before the members go; destroying a
        // joinable std::thread would also terminate the program.
        ~Stream() override { stop(); }
        bool start() override
        {
            // The exchange lets one caller through: a repeated start succeeds without assigning
            // over a running thread.
            if (running_.exchange(true))
                return true;
            worker_ = std::thread([this] {
                const int rate = format().sampleRate > 0 ? format().sampleRate : 44100;
                // At 44100 Hz this gives 441 frames, or 882 floats in the block.
                const std::size_t frames = std::size_t(rate / 100);
                std::vector<float> block(frames * 2);
                // Kept outside the loop because a block holds 4.4 periods of the tone, so starting
                // each at phase 0 would break the wave.
                double phase = 0;
                auto next = std::chrono::steady_clock::now();
                while (running_.load()) {
                    fillSine(block.data(), frames, 440.0, 0.3, rate, phase);
                    deliver(block.data(), frames);
                    // Deadlines advance from the previous one, not from now, so time spent in
                    // deliver() does not accumulate as drift.
                    next += std::chrono::milliseconds(10);
                    std::this_thread::sleep_until(next);
                }
            });
            return true;
        }
        void stop() override
        {
            // Cleared before the join, or the loop would not end; the wait can last until the
            // current block's deadline. It must not run on the worker, which cannot join itself.
            running_ = false;
            if (worker_.joinable())
                worker_.join();
        }
        bool isRunning() const override { return running_.load(); }

    private:
        std::atomic<bool> running_{false};
        std::thread worker_;
    };

    std::shared_ptr<kv::NullAudioSink> sink_ = kv::NullAudioSink::create();
    bool withMicrophone_;
};

} // namespace kvtest

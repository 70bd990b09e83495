// An input stream: captured frames pushed to a call-back.
#pragma once

#include "platform/audio/AudioFormat.h"

#include <atomic>

namespace kv {

// Made by an AudioBackend for a source (a microphone, or a sink's monitor for system audio).
// The call-back runs on the backend's thread.
class AudioInputStream {
public:
    AudioInputStream(const QString &name, const QString &sourceName, const AudioStreamFormat &format,
                     AudioPushCallback callback);
    virtual ~AudioInputStream();
    AudioInputStream(const AudioInputStream &) = delete;
    AudioInputStream &operator=(const AudioInputStream &) = delete;

    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    const QString &name() const { return name_; }
    // The source recorded; empty means the default source.
    const QString &sourceName() const { return sourceName_; }
    const AudioStreamFormat &format() const { return format_; }
    std::uint64_t framesCaptured() const { return framesCaptured_.load(std::memory_order_relaxed); }

protected:
    void deliver(const float *samples, std::size_t frames);

private:
    QString name_;
    QString sourceName_;
    AudioStreamFormat format_;
    AudioPushCallback callback_;
    std::atomic<std::uint64_t> framesCaptured_{0};
};

} // namespace kv

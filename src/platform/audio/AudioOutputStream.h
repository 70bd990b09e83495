// An output stream: a pull call-back feeding a sink, with a gain.
#pragma once

#include "platform/audio/AudioFormat.h"

#include <atomic>

namespace kv {

// Made by an AudioBackend. Nothing reaches the device before start(); stop() releases the
// device set-up again. The call-back runs on the backend's real-time thread.
class AudioOutputStream {
public:
    AudioOutputStream(const QString &name, const AudioStreamFormat &format, AudioPullCallback callback);
    virtual ~AudioOutputStream();
    AudioOutputStream(const AudioOutputStream &) = delete;
    AudioOutputStream &operator=(const AudioOutputStream &) = delete;

    // Connects and begins pulling; false (and a logged reason) when the sink cannot be reached.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // Linear gain applied to what the call-back delivers (1.0 unchanged; negative is taken as 0).
    void setGain(float gain);
    float gain() const { return gain_.load(std::memory_order_relaxed); }

    const QString &name() const { return name_; }
    const AudioStreamFormat &format() const { return format_; }
    // Frames handed to the sink since the stream was made.
    std::uint64_t framesRendered() const { return framesRendered_.load(std::memory_order_relaxed); }

protected:
    // Fills `frames` frames for the sink: the call-back's samples times the gain, silence when
    // the call-back has nothing.
    void render(float *samples, std::size_t frames);

private:
    QString name_;
    AudioStreamFormat format_;
    AudioPullCallback callback_;
    std::atomic<float> gain_{1.0f};
    std::atomic<std::uint64_t> framesRendered_{0};
};

} // namespace kv

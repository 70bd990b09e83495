/*
 * Pulls samples from the call-back, scales them by an atomic gain and counts the frames, so
 * setGain() may run on another thread during render().
 */
#include "platform/audio/AudioOutputStream.h"

#include <cmath>
#include <cstring>

namespace kv {

AudioOutputStream::AudioOutputStream(const QString &name, const AudioStreamFormat &format,
                                     AudioPullCallback callback)
    : name_(name), format_(format), callback_(std::move(callback))
{
}

AudioOutputStream::~AudioOutputStream() = default;

void AudioOutputStream::setGain(float gain)
{
    if (!std::isfinite(gain) || gain < 0.0f)
        gain = 0.0f;
    gain_.store(gain, std::memory_order_relaxed);
}

void AudioOutputStream::render(float *samples, std::size_t frames)
{
    const std::size_t count = frames * std::size_t(format_.channels);
    if (!callback_ || !callback_(samples, frames)) {
        // Overwrites whatever a call-back that returned false left behind: 512 stereo frames are
        // 1024 samples, 4096 bytes.
        std::memset(samples, 0, count * sizeof(float));
    } else {
        const float g = gain();
        if (g != 1.0f) {
            for (std::size_t i = 0; i < count; ++i)
                samples[i] *= g;
        }
    }
    // Silent frames count too, since they fill the sink's buffer as well.
    framesRendered_.fetch_add(frames, std::memory_order_relaxed);
}

} // namespace kv

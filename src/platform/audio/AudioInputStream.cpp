/*
 * Passes captured frames to the owner's call-back on the thread that calls deliver(), then counts
 * them.
 */
#include "platform/audio/AudioInputStream.h"

namespace kv {

AudioInputStream::AudioInputStream(const QString &name, const QString &sourceName,
                                   const AudioStreamFormat &format, AudioPushCallback callback)
    : name_(name), sourceName_(sourceName), format_(format), callback_(std::move(callback))
{
}

AudioInputStream::~AudioInputStream() = default;

void AudioInputStream::deliver(const float *samples, std::size_t frames)
{
    if (frames == 0)
        return;
    if (callback_)
        callback_(samples, frames);
    // Counts frames even without a call-back; relaxed order is enough because the counter guards
    // no other data.
    framesCaptured_.fetch_add(frames, std::memory_order_relaxed);
}

} // namespace kv

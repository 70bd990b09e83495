/*
 * Keeps two counters that only grow: their difference is the number of filled blocks, and each
 * counter modulo the capacity is a slot. Each side stores only its own counter, with release
 * order, so the other side's acquire load also sees the block's contents.
 */
#include "capture/AudioBlockRing.h"

AudioBlockRing::AudioBlockRing(std::size_t capacity) : blocks_(capacity < 2 ? 2 : capacity) {}

AudioBlock *AudioBlockRing::reserve()
{
    const std::size_t head = head_.load(std::memory_order_relaxed);
    // With 4 blocks, head 6 and tail 2 mean full; tail 3 frees slot 6 % 4 = 2.
    if (head - tail_.load(std::memory_order_acquire) >= blocks_.size())
        return nullptr;
    return &blocks_[head % blocks_.size()];
}

void AudioBlockRing::publish()
{
    head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

AudioBlock *AudioBlockRing::front()
{
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire))
        return nullptr;
    return &blocks_[tail % blocks_.size()];
}

void AudioBlockRing::release()
{
    tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool AudioBlockRing::empty() const
{
    return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
}

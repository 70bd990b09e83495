// A single-producer, single-consumer ring of audio blocks, from the capture call-back to the
// thread that writes the file. Neither side blocks or allocates: a full ring refuses the block.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One block: up to kMaxFrames interleaved stereo frames, or a run of silence of any length
// (silence carries no samples, so a long gap costs one block).
struct AudioBlock {
    static constexpr std::size_t kMaxFrames = 1024;
    static constexpr int kChannels = 2;
    std::uint32_t frames = 0;
    bool silent = false;
    std::array<float, kMaxFrames * kChannels> samples{};
};

class AudioBlockRing {
public:
    // `capacity` blocks are allocated here, once.
    explicit AudioBlockRing(std::size_t capacity);
    AudioBlockRing(const AudioBlockRing &) = delete;
    AudioBlockRing &operator=(const AudioBlockRing &) = delete;

    // Producer: the free block to fill, or null when the ring is full; publish() hands it over.
    AudioBlock *reserve();
    void publish();

    // Consumer: the oldest filled block, or null when empty; release() gives it back.
    AudioBlock *front();
    void release();

    bool empty() const;

private:
    std::vector<AudioBlock> blocks_;
    alignas(64) std::atomic<std::size_t> head_{0}; // next block to fill (producer)
    alignas(64) std::atomic<std::size_t> tail_{0}; // next block to read (consumer)
};

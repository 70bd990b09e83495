// The playback graph: converter -> time-pitch -> default output, fed from a FIFO buffer.
#pragma once

#include "media/LMAudioGraph.h"
#include "media/LMFIFODataBuffer.h"

#include <atomic>
#include <mutex>

class LMOutputAudioGraph;

// What the graph asks of its owner (the movie).
class LMOutputAudioGraphDelegate {
public:
    virtual ~LMOutputAudioGraphDelegate() = default;

    // Called on the audio render thread when the graph wants more audio and no top-up is
    // pending. Only queue work here, never decode. Return true when a top-up was queued: that
    // work must call `graph->topUpFinished()` when it has run, whether or not it appended
    // anything. Return false when nothing was queued; the graph asks again on its next slice.
    virtual bool decodeMoreAudioDataToAudioOutput(LMOutputAudioGraph *graph) = 0;
    virtual void audioOutputForwordSample(double) {}
};

class LMOutputAudioGraph : public LMAudioGraph {
public:
    // Interchange audio: interleaved stereo 32-bit float at 44100 Hz, 8 bytes a frame.
    static constexpr int kSampleRate = 44100;
    static constexpr std::size_t kBytesPerFrame = 8;

    static std::shared_ptr<LMOutputAudioGraph> create();
    ~LMOutputAudioGraph() override;

    void start() override;

    // Playback rate of the time-pitch unit. Only 1.0 is rendered: another rate is refused
    // (logged) and the graph keeps playing at 1.0.
    void setRate(float rate);
    float rate() const;
    // Playback volume of the output (linear, 1.0 unchanged).
    void setVolume(float volume);
    float volume() const;

    void audioOutputForwordSample(double sample);
    // Asks the delegate for more audio unless a top-up is already pending.
    void decodeMoreAudioDataToAudioOutput();
    // Marks the pending top-up as done (called by the delegate's queued work).
    void topUpFinished();
    bool isTopUpPending() const;

    // Asks for more audio, then fills `frame` frames: the waiting audio first and silence for
    // the rest; true only when all of them were waiting.
    bool readSample(void *buffer, std::uint32_t frame);
    bool writeSample(const void *buffer, std::uint32_t frame);
    bool streamReadSampleNumberFrames(std::uint32_t bus, kv::AudioBufferList *buffers,
                                      std::uint32_t numberFrames) override;
    bool streamWriteSampleNumberFrames(std::uint32_t bus, kv::AudioBufferList *buffers,
                                       std::uint32_t numberFrames) override;

    std::uint64_t bufferFrames() const;
    void clearBuffer();

    LMOutputAudioGraphDelegate *delegate() const;
    void setDelegate(LMOutputAudioGraphDelegate *delegate);
    std::shared_ptr<LMFIFODataBuffer> dataBuffer() const;
    void setDataBuffer(std::shared_ptr<LMFIFODataBuffer> dataBuffer);

protected:
    LMOutputAudioGraph();
    void createNode() override;
    void configNode() override;

private:
    AUNode outputConverterNode = 0;
    AUNode outputNode = 0;
    AUNode speedNode = 0;
    std::atomic<LMOutputAudioGraphDelegate *> _delegate{nullptr};
    mutable std::mutex dataBufferLock_;
    std::shared_ptr<LMFIFODataBuffer> _dataBuffer;
    std::atomic<bool> topUpPending_{false};
};

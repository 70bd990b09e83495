/*
 * Plays audio from a FIFO that one side fills through writeSample() and the render callback drains
 * through readSample(). Before each read the graph asks its delegate for more audio, and whatever
 * the FIFO lacks is played as silence. The flag topUpPending_ limits this to one outstanding
 * request; it is lowered by topUpFinished(), by a refusal, and on start() or a change of delegate.
 * The FIFO pointer is shared between threads under a mutex, the delegate and the flag as atomics.
 */
#include "media/LMOutputAudioGraph.h"

#include <QDebug>

#include <cstring>

namespace {

// The time-pitch unit's report of input frames used per output; nothing needs it.
void LMOutputAudioGraphInputSamplesInOutputCallback(double, double) {}

} // namespace

std::shared_ptr<LMOutputAudioGraph> LMOutputAudioGraph::create()
{
    // Plain `new`, because std::make_shared cannot reach the protected constructor. init() runs on
    // the finished object, so virtual calls made from it reach this class's overrides, which they
    // would not from a base constructor.
    std::shared_ptr<LMOutputAudioGraph> g(new LMOutputAudioGraph);
    g->init();
    return g;
}

LMOutputAudioGraph::LMOutputAudioGraph() : _dataBuffer(std::make_shared<LMFIFODataBuffer>()) {}

LMOutputAudioGraph::~LMOutputAudioGraph()
{
    // Stop the device before the buffer and the delegate go away.
    LMAudioGraph::stop();
    _delegate.store(nullptr);
}

void LMOutputAudioGraph::createNode()
{
    outputConverterNode = createAUNode(kv::kAudioUnitTypeFormatConverter, kv::kAudioUnitSubTypeConverter);
    outputNode = createAUNode(kv::kAudioUnitTypeOutput, kv::kAudioUnitSubTypeDefaultOutput);
    speedNode = createAUNode(kv::kAudioUnitTypeFormatConverter, kv::kAudioUnitSubTypeTimePitch);
    // The nodes must exist before they are connected. Audio flows from converter to time-pitch to
    // output.
    connectNodeToBus(outputConverterNode, speedNode, 0);
    connectNodeToBus(speedNode, outputNode, 0);
}

void LMOutputAudioGraph::configNode()
{
    // The converter heads the chain, so this is where the graph pulls audio from the FIFO.
    setInputCallbackForNodeDelegate(outputConverterNode, this);
    setConverterNode(outputConverterNode, kv::AudioUnitScope::Input, kSampleRate);
    if (kv::AudioUnit *speed = audioUnitForNode(speedNode))
        speed->setInputSamplesInOutputCallback(LMOutputAudioGraphInputSamplesInOutputCallback);
}

void LMOutputAudioGraph::start()
{
    // A top-up lost with a cancelled queue must not block the next playback.
    topUpPending_.store(false);
    // The flag is lowered before this call because rendering may ask for audio as soon as the
    // device runs.
    LMAudioGraph::start();
}

void LMOutputAudioGraph::setRate(float rate)
{
    if (kv::AudioUnit *speed = audioUnitForNode(speedNode))
        speed->setParameter(kv::AudioUnitParameter::Rate, kv::AudioUnitScope::Global, rate);
}

float LMOutputAudioGraph::rate() const
{
    kv::AudioUnit *speed = audioUnitForNode(speedNode);
    // Without a unit this reads 1.0, normal speed, whereas volume() reads 0.0.
    return speed ? speed->parameter(kv::AudioUnitParameter::Rate, kv::AudioUnitScope::Global) : 1.0f;
}

void LMOutputAudioGraph::setVolume(float volume)
{
    if (kv::AudioUnit *output = audioUnitForNode(outputNode))
        output->setParameter(kv::AudioUnitParameter::Volume, kv::AudioUnitScope::Global, volume);
}

float LMOutputAudioGraph::volume() const
{
    kv::AudioUnit *output = audioUnitForNode(outputNode);
    return output ? output->parameter(kv::AudioUnitParameter::Volume, kv::AudioUnitScope::Global) : 0.0f;
}

void LMOutputAudioGraph::audioOutputForwordSample(double sample)
{
    if (LMOutputAudioGraphDelegate *d = _delegate.load())
        d->audioOutputForwordSample(sample);
}

void LMOutputAudioGraph::decodeMoreAudioDataToAudioOutput()
{
    // Loaded once, so a setDelegate(nullptr) on another thread cannot slip in between the test and
    // the call.
    LMOutputAudioGraphDelegate *d = _delegate.load();
    if (!d)
        return;
    // One top-up at a time: the render thread queues nothing while one is pending.
    if (topUpPending_.exchange(true))
        return;
    // The flag is already up at this point, since the queued work may finish on another thread
    // before this call returns; raising it afterwards could leave it stuck. On false no work will
    // call topUpFinished(), so it is lowered here.
    if (!d->decodeMoreAudioDataToAudioOutput(this))
        topUpPending_.store(false);
}

void LMOutputAudioGraph::topUpFinished()
{
    topUpPending_.store(false);
}

bool LMOutputAudioGraph::isTopUpPending() const
{
    return topUpPending_.load();
}

bool LMOutputAudioGraph::readSample(void *buffer, std::uint32_t frame)
{
    if (!buffer)
        return false;
    // Asked on every read, however full the FIFO is; whether to decode is the delegate's decision.
    // The work is queued, so this slice may still run short.
    decodeMoreAudioDataToAudioOutput();
    // For 512 frames this is 4096 bytes. If 3000 are waiting, the last 1096 are zeroed, which is
    // 0.0 in float samples, and the result is false.
    const std::size_t wanted = std::size_t(frame) * kBytesPerFrame;
    // The local reference keeps the buffer alive if setDataBuffer() swaps it during the read.
    std::shared_ptr<LMFIFODataBuffer> fifo = dataBuffer();
    const std::size_t got = fifo ? fifo->readBytes(buffer, wanted) : 0;
    // An underrun keeps what was there and plays silence for the rest.
    if (got < wanted)
        std::memset(static_cast<char *>(buffer) + got, 0, wanted - got);
    return got == wanted;
}

bool LMOutputAudioGraph::writeSample(const void *buffer, std::uint32_t frame)
{
    std::shared_ptr<LMFIFODataBuffer> fifo = dataBuffer();
    return fifo && fifo->appendBytes(buffer, std::size_t(frame) * kBytesPerFrame);
}

bool LMOutputAudioGraph::streamReadSampleNumberFrames(std::uint32_t, kv::AudioBufferList *buffers,
                                                      std::uint32_t numberFrames)
{
    if (!buffers || buffers->numberBuffers == 0 || !buffers->buffers[0].data)
        return false;
    // Limits the request to what the buffer can hold: 1024 frames asked of a 4096-byte buffer
    // become 512. The audio is interleaved, so the first buffer carries both channels.
    const std::uint32_t frames
        = std::min<std::uint32_t>(numberFrames, buffers->buffers[0].dataByteSize / kBytesPerFrame);
    readSample(buffers->buffers[0].data, frames);
    return true; // the slice is filled: audio, then silence on an underrun
}

bool LMOutputAudioGraph::streamWriteSampleNumberFrames(std::uint32_t, kv::AudioBufferList *buffers,
                                                       std::uint32_t numberFrames)
{
    if (!buffers || buffers->numberBuffers == 0 || !buffers->buffers[0].data)
        return false;
    const std::uint32_t frames
        = std::min<std::uint32_t>(numberFrames, buffers->buffers[0].dataByteSize / kBytesPerFrame);
    // Unlike the reading side, the result is passed on: false when there is no FIFO or it does not
    // accept the data.
    return writeSample(buffers->buffers[0].data, frames);
}

std::uint64_t LMOutputAudioGraph::bufferFrames() const
{
    std::shared_ptr<LMFIFODataBuffer> fifo = dataBuffer();
    // Whole frames; the division drops a partial one.
    return fifo ? fifo->length() / kBytesPerFrame : 0;
}

void LMOutputAudioGraph::clearBuffer()
{
    // Leaves topUpPending_ alone: a top-up already queued can still append audio after the clear.
    if (std::shared_ptr<LMFIFODataBuffer> fifo = dataBuffer())
        fifo->clear();
}

LMOutputAudioGraphDelegate *LMOutputAudioGraph::delegate() const
{
    return _delegate.load();
}

void LMOutputAudioGraph::setDelegate(LMOutputAudioGraphDelegate *delegate)
{
    _delegate.store(delegate);
    // A pending request belonged to the previous delegate; left standing, it would keep the new
    // one from being asked.
    topUpPending_.store(false);
}

std::shared_ptr<LMFIFODataBuffer> LMOutputAudioGraph::dataBuffer() const
{
    // The lock covers copying the pointer, not the reading or writing that follows, so a long
    // append does not hold up a caller here.
    std::lock_guard<std::mutex> lock(dataBufferLock_);
    return _dataBuffer;
}

void LMOutputAudioGraph::setDataBuffer(std::shared_ptr<LMFIFODataBuffer> dataBuffer)
{
    std::lock_guard<std::mutex> lock(dataBufferLock_);
    // Null is accepted: reads then give silence and writes fail. A call already under way finishes
    // on the old buffer.
    _dataBuffer = std::move(dataBuffer);
}

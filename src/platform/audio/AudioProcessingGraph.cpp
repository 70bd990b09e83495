/*
 * Builds a pull chain of units and runs it from output streams. Nodes, formats and connections are
 * set first; then open(), initialize() and start() must follow in that order. Initialising makes a
 * stream for each output unit, whose call-back calls render() on that unit; each unit then asks
 * its input 0 for samples until a render call-back fills the buffer, which is passed along in
 * place. The setters that shape the chain take the graph's recursive mutex and refuse while it is
 * initialised, which is why render() can walk the chain without a lock.
 */
#include "platform/audio/AudioProcessingGraph.h"

#include <QDebug>

#include <cmath>
#include <cstring>

namespace kv {

namespace {

bool knownUnit(std::uint32_t type, std::uint32_t subType)
{
    if (type == kAudioUnitTypeFormatConverter)
        return subType == kAudioUnitSubTypeConverter || subType == kAudioUnitSubTypeTimePitch;
    if (type == kAudioUnitTypeOutput)
        return subType == kAudioUnitSubTypeDefaultOutput;
    return false;
}

void zero(AudioBufferList &buffers)
{
    for (std::uint32_t i = 0; i < buffers.numberBuffers && i < AudioBufferList::kMaxBuffers; ++i) {
        if (buffers.buffers[i].data)
            std::memset(buffers.buffers[i].data, 0, buffers.buffers[i].dataByteSize);
    }
}

} // namespace

AudioUnit::AudioUnit(AudioProcessingGraph *graph, std::uint32_t type, std::uint32_t subType)
    : graph_(graph), type_(type), subType_(subType)
{
}

bool AudioUnit::setStreamFormat(AudioUnitScope scope, std::uint32_t element, const AudioStreamFormat &format)
{
    std::lock_guard<std::recursive_mutex> lock(graph_->mutex_);
    if (graph_->initialized_ || !format.isValid() || element >= kMaxBuses)
        return false;
    // Keyed by scope and element; effectiveFormat() reads only the input scope of element 0, and
    // the converter check in initialize() the output scope of element 0.
    formats_[{std::uint32_t(scope), element}] = format;
    return true;
}

AudioStreamFormat AudioUnit::streamFormat(AudioUnitScope scope, std::uint32_t element) const
{
    std::lock_guard<std::recursive_mutex> lock(graph_->mutex_);
    auto it = formats_.find({std::uint32_t(scope), element});
    if (it != formats_.end())
        return it->second;
    // Zero rate and channels fail isValid(), so an unset format cannot be mistaken for the default
    // of 44100 Hz stereo.
    AudioStreamFormat none;
    none.sampleRate = 0;
    none.channels = 0;
    return none;
}

bool AudioUnit::setParameter(AudioUnitParameter parameter, AudioUnitScope scope, float value)
{
    if (scope != AudioUnitScope::Global || !std::isfinite(value))
        return false;
    if (parameter == AudioUnitParameter::Volume && isOutput()) {
        value = std::max(value, 0.0f);
        // Stored before the lock is taken, so a change made during initialize() is not lost:
        // either that call reads the new value for its stream, or the stream exists once the lock
        // is free and gets the gain below.
        volume_.store(value);
        std::lock_guard<std::recursive_mutex> lock(graph_->mutex_);
        if (stream_)
            stream_->setGain(value);
        return true;
    }
    if (parameter == AudioUnitParameter::Rate && subType_ == kAudioUnitSubTypeTimePitch) {
        // Only normal speed is rendered: the time-pitch unit passes audio through unchanged.
        if (value != 1.0f) {
            qWarning("audio: time-pitch rate %g is not supported; playing at 1.0", double(value));
            return false;
        }
        rate_.store(value);
        return true;
    }
    return false;
}

float AudioUnit::parameter(AudioUnitParameter parameter, AudioUnitScope scope) const
{
    if (scope != AudioUnitScope::Global)
        return 0.0f;
    if (parameter == AudioUnitParameter::Volume && isOutput())
        return volume_.load();
    if (parameter == AudioUnitParameter::Rate && subType_ == kAudioUnitSubTypeTimePitch)
        return rate_.load();
    return 0.0f;
}

bool AudioUnit::setRenderCallback(std::uint32_t bus, AudioRenderCallback callback)
{
    std::lock_guard<std::recursive_mutex> lock(graph_->mutex_);
    if (graph_->initialized_ || bus >= kMaxBuses)
        return false;
    callbacks_[bus] = std::move(callback);
    return true;
}

void AudioUnit::setInputSamplesInOutputCallback(std::function<void(double, double)> callback)
{
    std::lock_guard<std::recursive_mutex> lock(graph_->mutex_);
    if (graph_->initialized_)
        return;
    samplesCallback_ = std::move(callback);
}

bool AudioUnit::pullInput(std::uint32_t bus, AudioBufferList &buffers, std::uint32_t frames)
{
    bool produced = false;
    // A connected unit wins over a call-back on the same bus; the call-back is used only while
    // nothing is connected.
    if (inputs_[bus])
        produced = inputs_[bus]->render(buffers, frames);
    else if (callbacks_[bus])
        produced = callbacks_[bus](bus, buffers, frames);
    // The buffer is cleared at the unit where the input failed, so units further down never see
    // stale samples; the false still travels on to the output stream.
    if (!produced)
        zero(buffers);
    return produced;
}

bool AudioUnit::render(AudioBufferList &buffers, std::uint32_t frames)
{
    // Converters see the same interleaved float format on both sides (checked when the graph
    // is initialised) and the time-pitch unit runs at normal speed, so every unit passes its
    // input through in place.
    const bool produced = pullInput(0, buffers, frames);
    // Reported for silent blocks too. setParameter() accepts only a rate of 1.0, so 512 output
    // frames are reported as made from 512 input frames.
    if (samplesCallback_)
        samplesCallback_(double(frames) * double(rate_.load()), double(frames));
    return produced;
}

AudioProcessingGraph::AudioProcessingGraph() = default;

AudioProcessingGraph::~AudioProcessingGraph()
{
    // Streams must go before the nodes are destroyed, because their call-backs hold plain pointers
    // to the units.
    stop();
    uninitialize();
}

AudioProcessingGraph::Node AudioProcessingGraph::addNode(std::uint32_t type, std::uint32_t subType)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (initialized_ || !knownUnit(type, subType))
        return 0;
    // Numbers start at 1 and are not reused after removeNode(), which leaves 0 free to mean
    // failure and keeps an old number from naming a new unit.
    const Node node = nextNode_++;
    nodes_[node].reset(new AudioUnit(this, type, subType));
    return node;
}

bool AudioProcessingGraph::removeNode(Node node)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = nodes_.find(node);
    if (initialized_ || it == nodes_.end())
        return false;
    // Inputs are plain pointers into nodes_, so each one that refers to this unit is cleared
    // before the unit is erased.
    for (auto &[other, unit] : nodes_) {
        for (AudioUnit *&input : unit->inputs_) {
            if (input == it->second.get())
                input = nullptr;
        }
    }
    nodes_.erase(it);
    return true;
}

bool AudioProcessingGraph::connect(Node source, std::uint32_t sourceOutput, Node destination,
                                   std::uint32_t destinationInput)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    AudioUnit *from = unit(source);
    AudioUnit *to = unit(destination);
    if (initialized_ || !from || !to || from == to || sourceOutput != 0 || destinationInput >= AudioUnit::kMaxBuses
        || from->isOutput())
        return false;
    // Refuse a cycle: walking up from the source must not reach the destination.
    for (const AudioUnit *u = from; u; u = u->inputs_[0]) {
        // Input 0 is the one that render() and effectiveFormat() follow, and a loop there would
        // never end. With node 1 already feeding node 2, connecting 2 to 1 walks from 2 up to 1,
        // meets the destination and is refused.
        if (u == to)
            return false;
    }
    // A later connection to the same input replaces the earlier one.
    to->inputs_[destinationInput] = from;
    return true;
}

AudioUnit *AudioProcessingGraph::unit(Node node) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = nodes_.find(node);
    return it == nodes_.end() ? nullptr : it->second.get();
}

bool AudioProcessingGraph::open()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    open_ = true;
    return true;
}

void AudioProcessingGraph::close()
{
    stop();
    uninitialize();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    open_ = false;
}

bool AudioProcessingGraph::isOpen() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return open_;
}

AudioStreamFormat AudioProcessingGraph::effectiveFormat(const AudioUnit *unit) const
{
    // The nearest input format wins, starting at the unit itself and going upstream. An output
    // unit with none of its own, fed by a converter set to 48000 Hz stereo, plays at 48000 Hz
    // stereo; if no unit has one, the default is 44100 Hz stereo.
    for (const AudioUnit *u = unit; u; u = u->inputs_[0]) {
        auto it = u->formats_.find({std::uint32_t(AudioUnitScope::Input), 0});
        if (it != u->formats_.end())
            return it->second;
    }
    return AudioStreamFormat();
}

void AudioProcessingGraph::setBackend(std::shared_ptr<AudioBackend> backend)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Takes effect at the next initialize(); streams that exist already stay with the backend that
    // made them.
    backend_ = std::move(backend);
}

void AudioProcessingGraph::setStreamName(const QString &name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    streamName_ = name;
}

bool AudioProcessingGraph::initialize(QString *error)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (initialized_)
        return true;
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!open_)
        return fail(QStringLiteral("the graph is not open"));
    for (auto &[node, unit] : nodes_) {
        if (unit->subType_ != kAudioUnitSubTypeConverter)
            continue;
        // A converter passes samples through untouched, so an explicit output format must equal
        // what comes in; with none set, the check passes.
        const AudioStreamFormat in = effectiveFormat(unit.get());
        auto out = unit->formats_.find({std::uint32_t(AudioUnitScope::Output), 0});
        if (out != unit->formats_.end() && out->second != in)
            return fail(QStringLiteral("the converter cannot change the sample rate or channel count"));
    }
    std::shared_ptr<AudioBackend> backend = backend_ ? backend_ : AudioBackend::current();
    for (auto &[node, unit] : nodes_) {
        if (!unit->isOutput())
            continue;
        AudioUnit *output = unit.get();
        const AudioStreamFormat format = effectiveFormat(output);
        // The call-back keeps a plain pointer to the unit. It stays valid because removeNode()
        // refuses while initialised and uninitialize() drops the stream first.
        output->stream_ = backend->createOutputStream(
            streamName_, format, [output, format](float *samples, std::size_t frames) {
                AudioBufferList list;
                list.numberBuffers = 1;
                list.buffers[0].numberChannels = std::uint32_t(format.channels);
                // For 512 stereo frames this is 512 * 8 = 4096 bytes, the size zero() clears when
                // there is no sound.
                list.buffers[0].dataByteSize = std::uint32_t(frames * format.bytesPerFrame());
                list.buffers[0].data = samples;
                return output->render(list, std::uint32_t(frames));
            });
        if (!output->stream_) {
            // Drops the streams already made for other output units, so a failed call leaves none
            // behind.
            uninitialize();
            return fail(QStringLiteral("no output stream"));
        }
        // A volume set before the stream existed was only stored in the unit, so it is handed over
        // here.
        output->stream_->setGain(output->volume_.load());
    }
    initialized_ = true;
    return true;
}

void AudioProcessingGraph::uninitialize()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Streams are stopped before they are destroyed; the mutex is recursive, so stop() can lock it
    // again here.
    stop();
    for (auto &[node, unit] : nodes_)
        unit->stream_.reset();
    initialized_ = false;
}

bool AudioProcessingGraph::isInitialized() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return initialized_;
}

bool AudioProcessingGraph::start(QString *error)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!initialized_) {
        if (error)
            *error = QStringLiteral("the graph is not initialised");
        return false;
    }
    if (running_)
        return true;
    for (auto &[node, unit] : nodes_) {
        if (unit->stream_ && !unit->stream_->start()) {
            // Also stops the streams started earlier in this loop; stop() reaches those not yet
            // started as well, so a stream must accept it in that state.
            stop();
            if (error)
                *error = QStringLiteral("the output device cannot be opened");
            return false;
        }
    }
    running_ = true;
    return true;
}

void AudioProcessingGraph::stop()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto &[node, unit] : nodes_) {
        if (unit->stream_)
            unit->stream_->stop();
    }
    running_ = false;
}

bool AudioProcessingGraph::isRunning() const
{
    // The atomic flag answers without the lock while stopped; once started, every stream must also
    // report that it still runs.
    if (!running_.load())
        return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto &[node, unit] : nodes_) {
        if (unit->stream_ && !unit->stream_->isRunning())
            return false;
    }
    return true;
}

} // namespace kv

// A small audio processing graph: units connected output to input, pulled by an output device.
#pragma once

#include "platform/audio/AudioBackend.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace kv {

// The units this graph provides, by component type and subtype.
inline constexpr std::uint32_t kAudioUnitTypeFormatConverter = fourCharCode("aufc");
inline constexpr std::uint32_t kAudioUnitTypeOutput = fourCharCode("auou");
inline constexpr std::uint32_t kAudioUnitSubTypeConverter = fourCharCode("conv");
inline constexpr std::uint32_t kAudioUnitSubTypeTimePitch = fourCharCode("tmpt");
inline constexpr std::uint32_t kAudioUnitSubTypeDefaultOutput = fourCharCode("def ");

enum class AudioUnitScope : std::uint32_t { Global = 0, Input = 1, Output = 2 };

enum class AudioUnitParameter : std::uint32_t {
    Volume, // output units: linear gain, 1.0 unchanged
    Rate,   // time-pitch units: playback rate, 1.0 normal speed
};

// Fills `frames` frames into the buffer list for input `bus`; false means silence.
using AudioRenderCallback = std::function<bool(std::uint32_t bus, AudioBufferList &buffers, std::uint32_t frames)>;

class AudioProcessingGraph;

// One unit of the graph. Formats, call-backs and connections are set while the graph is not
// initialised; parameters may change at any time.
class AudioUnit {
public:
    static constexpr std::uint32_t kMaxBuses = 8;

    std::uint32_t type() const { return type_; }
    std::uint32_t subType() const { return subType_; }

    // Interleaved 32-bit float formats only; false while the graph is initialised.
    bool setStreamFormat(AudioUnitScope scope, std::uint32_t element, const AudioStreamFormat &format);
    // The format set for that scope, or none (sampleRate 0).
    AudioStreamFormat streamFormat(AudioUnitScope scope, std::uint32_t element) const;

    // False for a parameter the unit does not have.
    bool setParameter(AudioUnitParameter parameter, AudioUnitScope scope, float value);
    float parameter(AudioUnitParameter parameter, AudioUnitScope scope) const;

    // The source of input `bus` when nothing is connected to it.
    bool setRenderCallback(std::uint32_t bus, AudioRenderCallback callback);
    // Told after each render how many input frames made the output frames (set before the
    // graph is initialised).
    void setInputSamplesInOutputCallback(std::function<void(double inputFrames, double outputFrames)> callback);

    // Pulls `frames` frames through this unit into `buffers`; false when nothing produced sound.
    bool render(AudioBufferList &buffers, std::uint32_t frames);

private:
    friend class AudioProcessingGraph;
    AudioUnit(AudioProcessingGraph *graph, std::uint32_t type, std::uint32_t subType);
    bool pullInput(std::uint32_t bus, AudioBufferList &buffers, std::uint32_t frames);
    bool isOutput() const { return type_ == kAudioUnitTypeOutput; }

    AudioProcessingGraph *graph_;
    std::uint32_t type_;
    std::uint32_t subType_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, AudioStreamFormat> formats_;
    std::array<AudioUnit *, kMaxBuses> inputs_{};
    std::array<AudioRenderCallback, kMaxBuses> callbacks_{};
    std::function<void(double, double)> samplesCallback_;
    std::atomic<float> volume_{1.0f};
    std::atomic<float> rate_{1.0f};
    std::unique_ptr<AudioOutputStream> stream_; // output units, while initialised
};

class AudioProcessingGraph {
public:
    using Node = std::int32_t;

    AudioProcessingGraph();
    ~AudioProcessingGraph(); // stops and uninitialises
    AudioProcessingGraph(const AudioProcessingGraph &) = delete;
    AudioProcessingGraph &operator=(const AudioProcessingGraph &) = delete;

    // A new node for one of the units above; 0 for an unknown unit or while initialised.
    Node addNode(std::uint32_t type, std::uint32_t subType);
    bool removeNode(Node node);
    // Output `sourceOutput` of one node into input `destinationInput` of another.
    bool connect(Node source, std::uint32_t sourceOutput, Node destination, std::uint32_t destinationInput);
    AudioUnit *unit(Node node) const;

    bool open();
    void close();
    bool isOpen() const;

    // Checks the connections and makes the output devices' streams (nothing reaches the
    // device yet). `error` receives the reason of a failure.
    bool initialize(QString *error = nullptr);
    void uninitialize();
    bool isInitialized() const;
    // Starts the output streams; on failure none stays started.
    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const;

    // Where output streams play (default: AudioBackend::current() when initialised) and
    // under which name.
    void setBackend(std::shared_ptr<AudioBackend> backend);
    void setStreamName(const QString &name);

private:
    friend class AudioUnit;
    AudioStreamFormat effectiveFormat(const AudioUnit *unit) const;

    mutable std::recursive_mutex mutex_;
    std::map<Node, std::unique_ptr<AudioUnit>> nodes_;
    Node nextNode_ = 1;
    bool open_ = false;
    bool initialized_ = false;
    std::atomic<bool> running_{false};
    std::shared_ptr<AudioBackend> backend_;
    QString streamName_ = QStringLiteral("Korvane Studio");
};

} // namespace kv

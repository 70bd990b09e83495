// Shared audio types of the platform layer: stream formats, buffer lists, device descriptions.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kv {

// A stream's format. Samples are always 32-bit float, interleaved.
struct AudioStreamFormat {
    int sampleRate = 44100;
    int channels = 2;

    std::size_t bytesPerFrame() const { return std::size_t(channels) * sizeof(float); }
    bool isValid() const { return sampleRate > 0 && sampleRate <= 384000 && channels > 0 && channels <= 8; }
    bool operator==(const AudioStreamFormat &) const = default;
};

// Four-character component and property codes, as written ('aufc', 'conv', ...).
constexpr std::uint32_t fourCharCode(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16)
           | (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// One block of sample memory handed to a render call-back.
struct AudioBuffer {
    std::uint32_t numberChannels = 0;
    std::uint32_t dataByteSize = 0;
    void *data = nullptr;
};

// The buffers of one render call (one interleaved buffer in every use of ours).
struct AudioBufferList {
    static constexpr std::uint32_t kMaxBuffers = 8;
    std::uint32_t numberBuffers = 0;
    AudioBuffer buffers[kMaxBuffers];
};

// Fills `frames` interleaved frames; returns false when it has nothing (the caller plays silence).
// Runs on a real-time thread: it must not block for long nor allocate.
using AudioPullCallback = std::function<bool(float *samples, std::size_t frames)>;

// Receives `frames` interleaved frames captured from a source.
using AudioPushCallback = std::function<void(const float *samples, std::size_t frames)>;

// A sink (output device) or source (input device, a sink's monitor included).
struct AudioDeviceInfo {
    QString name;              // the server's name, used to open streams
    QString description;       // for people
    QString monitorSourceName; // sinks: the source that records what the sink plays
    QString monitorOfSink;     // sources: the sink this source monitors, empty for a real input
    QString bus;               // the device's bus ("usb", "pci", ...), empty when unknown
    int sampleRate = 0;
    int channels = 0;
    double volume = 1.0; // average linear volume, 1.0 = unchanged
    bool muted = false;

    bool isMonitor() const { return !monitorOfSink.isEmpty(); }
};

} // namespace kv

/*
 * Hands out the one AudioBackend that new streams are made from: an installed one if set, else a
 * sound-server backend made on first use and kept.
 */
#include "platform/audio/AudioBackend.h"

#include "platform/audio/PulseAudioBackend.h"

#include <mutex>

namespace kv {

namespace {
std::mutex g_backendMutex;
std::shared_ptr<AudioBackend> g_installed;
std::shared_ptr<AudioBackend> g_pulse;
} // namespace

AudioBackend::~AudioBackend() = default;

QString AudioBackend::systemAudioSourceName()
{
    const QString sink = defaultSinkName();
    if (sink.isEmpty())
        return QString();
    // The default sink's name is looked up in the device list, so a sink that is gone by the
    // second call gives an empty name.
    for (const AudioDeviceInfo &info : sinks()) {
        if (info.name == sink)
            return info.monitorSourceName;
    }
    return QString();
}

std::shared_ptr<AudioBackend> AudioBackend::current()
{
    std::lock_guard<std::mutex> lock(g_backendMutex);
    if (g_installed)
        return g_installed;
    if (!g_pulse)
        g_pulse = std::make_shared<PulseAudioBackend>();
    return g_pulse;
}

void AudioBackend::setCurrent(std::shared_ptr<AudioBackend> backend)
{
    std::lock_guard<std::mutex> lock(g_backendMutex);
    g_installed = std::move(backend);
}

} // namespace kv

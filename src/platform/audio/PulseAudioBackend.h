// The sound server backend (PulseAudio, or PipeWire's PulseAudio service) over libpulse.
#pragma once

#include "platform/audio/AudioBackend.h"

#include <memory>

namespace kv {

// Streams share one server connection while any of them is open; the connection is made when
// the first stream starts and dropped when the last one stops. A server is never spawned,
// and every wait on the server ends after the backend's timeout.
class PulseAudioBackend : public AudioBackend {
public:
    explicit PulseAudioBackend(const QString &applicationName = QStringLiteral("Korvane Studio"),
                               int timeoutMs = 3000);
    ~PulseAudioBackend() override;

    std::unique_ptr<AudioOutputStream> createOutputStream(const QString &name, const AudioStreamFormat &format,
                                                          AudioPullCallback callback,
                                                          const QString &sinkName = QString()) override;
    std::unique_ptr<AudioInputStream> createInputStream(const QString &name, const QString &sourceName,
                                                        const AudioStreamFormat &format,
                                                        AudioPushCallback callback) override;
    QList<AudioDeviceInfo> sinks() override;
    QList<AudioDeviceInfo> sources() override;
    QString defaultSinkName() override;
    QString defaultSourceName() override;

    // Whether a sound server answers within the timeout.
    bool isServerAvailable();
    int timeoutMs() const;

    struct Private;

private:
    std::shared_ptr<Private> d_;
};

} // namespace kv

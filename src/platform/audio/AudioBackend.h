// Where audio streams play and record: the sound server, or a test sink.
#pragma once

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioInputStream.h"
#include "platform/audio/AudioOutputStream.h"

#include <QList>

#include <memory>

namespace kv {

class AudioBackend {
public:
    virtual ~AudioBackend();

    // A stream that plays on `sinkName` (empty: the default sink). Nothing is opened before
    // the stream's start().
    virtual std::unique_ptr<AudioOutputStream> createOutputStream(const QString &name,
                                                                  const AudioStreamFormat &format,
                                                                  AudioPullCallback callback,
                                                                  const QString &sinkName = QString())
        = 0;
    // A stream that records `sourceName` (empty: the default source).
    virtual std::unique_ptr<AudioInputStream> createInputStream(const QString &name, const QString &sourceName,
                                                                const AudioStreamFormat &format,
                                                                AudioPushCallback callback)
        = 0;

    // Device lists; empty when the server cannot be reached.
    virtual QList<AudioDeviceInfo> sinks() = 0;
    virtual QList<AudioDeviceInfo> sources() = 0;
    virtual QString defaultSinkName() = 0;
    virtual QString defaultSourceName() = 0;

    // The monitor of the default sink: what the computer plays ("system audio"); empty if none.
    QString systemAudioSourceName();

    // The backend new streams use: the sound server unless a test installed another.
    static std::shared_ptr<AudioBackend> current();
    // Installs a backend (nullptr restores the sound server).
    static void setCurrent(std::shared_ptr<AudioBackend> backend);
};

} // namespace kv

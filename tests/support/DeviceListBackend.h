// A sound backend that only lists devices: tests of device choice override the lists; no
// stream can be opened.
#pragma once

#include "platform/audio/AudioBackend.h"

namespace kvtest {

class DeviceListBackend : public kv::AudioBackend {
public:
    std::unique_ptr<kv::AudioOutputStream> createOutputStream(const QString &, const kv::AudioStreamFormat &,
                                                              kv::AudioPullCallback, const QString &) override
    {
        return nullptr;
    }
    std::unique_ptr<kv::AudioInputStream> createInputStream(const QString &, const QString &, const kv::AudioStreamFormat &,
                                                            kv::AudioPushCallback) override
    {
        return nullptr;
    }
    QList<kv::AudioDeviceInfo> sinks() override { return {}; }
    QList<kv::AudioDeviceInfo> sources() override { return {}; }
    QString defaultSinkName() override { return {}; }
    QString defaultSourceName() override { return {}; }
};

} // namespace kvtest

/*
 * Reads the default output and its monitor from the sound server at each query, and keeps only the
 * name of the source that capture was started on.
 */
#include "capture/KextInstallControl.h"

#include "platform/audio/AudioBackend.h"

KextInstallControl::KextInstallControl(std::shared_ptr<kv::AudioBackend> backend)
    : backend_(backend ? std::move(backend) : kv::AudioBackend::current())
{
}

bool KextInstallControl::isExist() const
{
    return !captureSystemAudioPath().isEmpty();
}

bool KextInstallControl::captureComputerAudioIsUSBDevice() const
{
    const QString sink = backend_->defaultSinkName();
    for (const kv::AudioDeviceInfo &info : backend_->sinks()) {
        if (info.name == sink)
            return info.bus.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

QString KextInstallControl::captureSystemAudioPath() const
{
    return backend_->systemAudioSourceName();
}

bool KextInstallControl::isStartCaptureSystemAudio() const
{
    // Comparing with the current source makes this false by itself once the default output
    // changes; the first test stops two empty names from counting as started.
    return !capturePath_.isEmpty() && capturePath_ == captureSystemAudioPath();
}

void KextInstallControl::startCaptureSystemAudio()
{
    capturePath_ = captureSystemAudioPath();
}

void KextInstallControl::stopCaptureSystemAudio()
{
    capturePath_.clear();
}

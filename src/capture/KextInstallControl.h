// Control of system-audio capture. Here what the computer plays is always recordable: the sound
// server offers the default output's monitor, so no driver is installed and nothing needs
// privileges. install and uninstall answer success and touch nothing; the switches remember
// which output's monitor capture follows, read from the sound server.
#pragma once

#include <QString>

#include <memory>

namespace kv {
class AudioBackend;
}

class KextInstallControl {
public:
    // A null backend means the current one.
    explicit KextInstallControl(std::shared_ptr<kv::AudioBackend> backend = nullptr);

    static bool install() { return true; }
    static bool uninstall() { return true; }
    // Whether the system-audio device exists (the default output has a monitor).
    bool isExist() const;
    // Whether the default output is a USB device (the server's bus property).
    bool captureComputerAudioIsUSBDevice() const;
    // The monitor source of the default output; empty when there is none.
    QString captureSystemAudioPath() const;
    // Started, and the default output is still the one capture was started on.
    bool isStartCaptureSystemAudio() const;
    void startCaptureSystemAudio();
    void stopCaptureSystemAudio();

private:
    std::shared_ptr<kv::AudioBackend> backend_;
    QString capturePath_;
};

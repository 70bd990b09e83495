// System-audio capture follows the default output: a backend with two outputs whose default
// the test switches, as a user picking another output device would.
#include "capture/AudioRecorder.h"
#include "capture/KextInstallControl.h"

#include "support/DeviceListBackend.h"

#include <gtest/gtest.h>

namespace {

class TwoOutputs : public kvtest::DeviceListBackend {
public:
    QString defaultSink = QStringLiteral("speakers");

    QList<kv::AudioDeviceInfo> sinks() override
    {
        QList<kv::AudioDeviceInfo> list;
        for (const char *name : {"speakers", "headphones"}) {
            kv::AudioDeviceInfo info;
            info.name = QString::fromLatin1(name);
            info.description = info.name;
            info.monitorSourceName = info.name + QStringLiteral(".monitor");
            info.bus = info.name == QLatin1String("headphones") ? QStringLiteral("usb") : QStringLiteral("pci");
            list.append(info);
        }
        return list;
    }
    QList<kv::AudioDeviceInfo> sources() override
    {
        QList<kv::AudioDeviceInfo> list;
        for (const kv::AudioDeviceInfo &sink : sinks()) {
            kv::AudioDeviceInfo monitor;
            monitor.name = sink.monitorSourceName;
            monitor.description = QStringLiteral("Monitor of ") + sink.name;
            monitor.monitorOfSink = sink.name;
            list.append(monitor);
        }
        return list;
    }
    QString defaultSinkName() override { return defaultSink; }
    QString defaultSourceName() override { return QStringLiteral("speakers.monitor"); }
};

TEST(SystemAudio, FollowsTheDefaultOutputWhenItChanges)
{
    auto backend = std::make_shared<TwoOutputs>();
    KextInstallControl control(backend);
    AudioRecorder recorder(backend);

    EXPECT_EQ(control.captureSystemAudioPath(), QStringLiteral("speakers.monitor"));
    EXPECT_EQ(recorder.computerAudioInputDevice().value(QStringLiteral("DeviceUID")).toString(), QStringLiteral("speakers.monitor"));
    EXPECT_FALSE(control.captureComputerAudioIsUSBDevice());
    control.startCaptureSystemAudio();
    EXPECT_TRUE(control.isStartCaptureSystemAudio());

    backend->defaultSink = QStringLiteral("headphones");
    // The system-audio device is now the new output's monitor; a capture started on the old
    // output no longer counts as capturing what the computer plays.
    EXPECT_EQ(control.captureSystemAudioPath(), QStringLiteral("headphones.monitor"));
    EXPECT_EQ(recorder.computerAudioInputDevice().value(QStringLiteral("DeviceUID")).toString(), QStringLiteral("headphones.monitor"));
    EXPECT_TRUE(control.captureComputerAudioIsUSBDevice());
    EXPECT_FALSE(control.isStartCaptureSystemAudio());
    control.startCaptureSystemAudio();
    EXPECT_TRUE(control.isStartCaptureSystemAudio());

    // No default output: no system-audio device, and start does nothing.
    backend->defaultSink.clear();
    EXPECT_TRUE(control.captureSystemAudioPath().isEmpty());
    EXPECT_FALSE(control.isExist());
    EXPECT_TRUE(recorder.computerAudioInputDevice().isEmpty());
    EXPECT_FALSE(control.isStartCaptureSystemAudio());
}

} // namespace

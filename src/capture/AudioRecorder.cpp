/*
 * Puts a device and path interface in front of one recording engine, which does the capture and
 * reports sound levels back through this object as its delegate. Devices travel as maps with
 * "DeviceUID" and "DeviceID" entries, and each way of choosing one ends in the engine's
 * configureAudioUnit. Levels are kept in an atomic and passed on to this object's own delegate.
 */
#include "capture/AudioRecorder.h"

#include <QFileInfo>

AudioRecorder::AudioRecorder(std::shared_ptr<kv::AudioBackend> backend, BuildInAudioRecord::Clock clock)
    : audioRecorderInternal_(std::make_unique<BuildInAudioRecord>(std::move(backend), std::move(clock)))
{
    audioRecorderInternal_->setDelegate(this);
}

AudioRecorder::~AudioRecorder()
{
    // The engine closes its input before its file, so no report arrives after this.
    audioRecorderInternal_.reset();
}

QList<QVariantMap> AudioRecorder::audioInputDevices() const
{
    return audioRecorderInternal_->getAudioInPutDeviceIDs();
}

QList<QVariantMap> AudioRecorder::allAudioInputDevices() const
{
    QList<QVariantMap> list;
    const QVariantMap system = computerAudioInputDevice();
    if (!system.isEmpty())
        list.append(system);
    list.append(audioInputDevices());
    return list;
}

QVariantMap AudioRecorder::computerAudioInputDevice() const
{
    return audioRecorderInternal_->getComputerAudioInputDeviceID();
}

bool AudioRecorder::configAudioDevice(const QVariantMap &entry)
{
    // The text id wins when present; otherwise the number is looked up in the engine's list, and a
    // missing "DeviceID" reads as 0.
    const QString source = entry.value(QStringLiteral("DeviceUID")).toString();
    if (!source.isEmpty())
        return audioRecorderInternal_->configureAudioUnit(source);
    return configAudioDeviceID(entry.value(QStringLiteral("DeviceID")).toUInt());
}

bool AudioRecorder::configAudioDeviceID(std::uint32_t deviceId)
{
    for (const QVariantMap &entry : audioRecorderInternal_->getAudioInputDeviceIDsHelper()) {
        if (entry.value(QStringLiteral("DeviceID")).toUInt() == deviceId)
            return audioRecorderInternal_->configureAudioUnit(entry.value(QStringLiteral("DeviceUID")).toString());
    }
    // A number that matches no entry does not fail here: the engine is given an empty source and
    // its answer is returned.
    return audioRecorderInternal_->configureAudioUnit(QString());
}

bool AudioRecorder::configComputerAudioDevice()
{
    // A device already configured is not replaced; the caller gets false instead.
    if (audioRecorderInternal_->hasAudioUnit())
        return false;
    const QVariantMap system = computerAudioInputDevice();
    return !system.isEmpty() && configAudioDevice(system);
}

int AudioRecorder::fileTypeForPath(const QString &path)
{
    // The engine takes the type as a number: "TAKE.WAV" gives 0, while "take.m4a" or a name
    // without an extension gives 1.
    return QFileInfo(path).suffix().toLower() == QLatin1String("wav") ? 0 : 1;
}

bool AudioRecorder::setOutputPath(const QString &path)
{
    return audioRecorderInternal_->setOutPutAudioPath(path, fileTypeForPath(path));
}

bool AudioRecorder::start()
{
    // Pause is tested before isStart, so a paused recording is resumed even if it also counts as
    // started.
    if (audioRecorderInternal_->isPause())
        return audioRecorderInternal_->resumeRecordAudio();
    if (audioRecorderInternal_->isStart())
        return true;
    return audioRecorderInternal_->startRecordAudio();
}

void AudioRecorder::audioRecordRecievedAudioData(BuildInAudioRecord *, float level)
{
    // Stored before the delegate is told, so a delegate that reads the level back in the call gets
    // the new value.
    audioLevel_.store(double(level), std::memory_order_relaxed);
    if (AudioRecorderDelegate *d = delegate_.load())
        d->audioRecordRecievedAudioData(this, level);
}

// The public face of audio recording: owns one BuildInAudioRecord and forwards device choice,
// output file, gain, start, pause and stop to it, keeps the level of the last captured buffer
// for polling and passes every level on to an optional delegate.
//
// Calling order of a recording: audioInputDevices; configAudioDevice with the chosen entry;
// openMonitoring while a window shows the level; setRecordVolume; setOutputPath; start;
// optionally pause and start again; outputPath (stop clears it); stop; closeMonitoring when
// the window goes. The input is open only while monitoring is open or a recording runs.
// Failures answer false and leave their reason in lastError().
#pragma once

#include "capture/BuildInAudioRecord.h"

#include <atomic>
#include <memory>

class AudioRecorder;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    // Every captured buffer's level, on the capture thread.
    virtual void audioRecordRecievedAudioData(AudioRecorder *recorder, float level)
    {
        (void)recorder;
        (void)level;
    }
};

class AudioRecorder : private BuildInAudioRecordDelegate {
public:
    // A null backend means the current one (the sound server unless a test installed another).
    explicit AudioRecorder(std::shared_ptr<kv::AudioBackend> backend = nullptr,
                           BuildInAudioRecord::Clock clock = nullptr);
    ~AudioRecorder() override;

    BuildInAudioRecord *audioRecorder() const { return audioRecorderInternal_.get(); }

    // Device entries (see BuildInAudioRecord::deviceEntry).
    QList<QVariantMap> audioInputDevices() const;
    // The system-audio device first, when there is one, then the input devices.
    QList<QVariantMap> allAudioInputDevices() const;
    QVariantMap computerAudioInputDevice() const;

    // Chooses the device of an entry by its "DeviceUID" (or, without one, by "DeviceID").
    bool configAudioDevice(const QVariantMap &entry);
    bool configAudioDeviceID(std::uint32_t deviceId);
    // Chooses the system-audio device when no device is chosen yet.
    bool configComputerAudioDevice();

    bool openMonitoring() { return audioRecorderInternal_->openMonitoring(); }
    void closeMonitoring() { audioRecorderInternal_->closeMonitoring(); }

    QString outputPath() const { return audioRecorderInternal_->outputPath(); }
    // WAV when the extension is "wav" in any case, otherwise M4A (AAC); the file is made now.
    bool setOutputPath(const QString &path);
    static int fileTypeForPath(const QString &path);

    double recordVolume() const { return audioRecorderInternal_->recordVolume(); }
    void setRecordVolume(double gain) { audioRecorderInternal_->setRecordVolume(gain); }
    double recordFileLength() const { return audioRecorderInternal_->recordFileLength(); }
    void setRecordFileLength(double seconds) { audioRecorderInternal_->setRecordFileLength(seconds); }

    // Resumes when paused, else starts (which needs a chosen device).
    bool start();
    // Stops and closes the file; false when the file could not be written whole.
    bool stop() { return audioRecorderInternal_->stopRecordAudio(); }
    bool pause() { return audioRecorderInternal_->pauseRecordAudio(); }
    bool isStart() const { return audioRecorderInternal_->isStart(); }
    bool isPause() const { return audioRecorderInternal_->isPause(); }

    // The absolute peak of the last buffer after gain: 0 for silence, 1 at full scale.
    double audioLevel() const { return audioLevel_.load(std::memory_order_relaxed); }
    QString lastError() const { return audioRecorderInternal_->lastError(); }

    AudioRecorderDelegate *delegate() const { return delegate_.load(); }
    void setDelegate(AudioRecorderDelegate *delegate) { delegate_.store(delegate); }

private:
    void audioRecordRecievedAudioData(BuildInAudioRecord *recorder, float level) override;

    std::unique_ptr<BuildInAudioRecord> audioRecorderInternal_;
    std::atomic<double> audioLevel_{0.0};
    std::atomic<AudioRecorderDelegate *> delegate_{nullptr};
};

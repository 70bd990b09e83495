// The engine under the audio recorder: lists the sound server's input devices, captures one of
// them, applies a gain, measures a peak level for every buffer and, while recording and not
// paused, hands the sound to a writer thread that owns a WAV or M4A file. Silence is inserted
// when the device delivered noticeably less than the elapsed recording time.
//
// Threads: the capture call-back (audioInputAction) runs on the sound server's thread; every
// other operation runs on the caller's thread. The call-back never blocks: it takes the
// session lock only when it is free (the caller's thread holds it for a moment while it
// starts, stops or swaps the file), so stopping waits for a call-back in flight to leave.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class AudioFileWriter;
class BuildInAudioRecord;

namespace kv {
class AudioBackend;
class AudioInputStream;
}

class BuildInAudioRecordDelegate {
public:
    virtual ~BuildInAudioRecordDelegate() = default;
    // The level of one captured buffer (or of a run of inserted silence), on the capture thread.
    virtual void audioRecordRecievedAudioData(BuildInAudioRecord *recorder, float level)
    {
        (void)recorder;
        (void)level;
    }
};

class BuildInAudioRecord {
public:
    // Monotonic nanoseconds; replaced by tests.
    using Clock = std::function<std::uint64_t()>;

    // The capture format: interleaved float, 44100 Hz, stereo (the server converts the device's
    // rate and mixes a mono device into both channels or several channels down to two).
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    // The name the system-audio device (the default output's monitor) is offered under.
    static const QString kSystemAudioDeviceName;

    // A null backend means the current one (the sound server unless a test installed another).
    explicit BuildInAudioRecord(std::shared_ptr<kv::AudioBackend> backend = nullptr, Clock clock = nullptr);
    ~BuildInAudioRecord();
    BuildInAudioRecord(const BuildInAudioRecord &) = delete;
    BuildInAudioRecord &operator=(const BuildInAudioRecord &) = delete;

    // Device entries: "DeviceName" (for people), "DeviceUID" (the server's source name, the key)
    // and "DeviceID" (a number derived from that name, stable across sessions).
    static QVariantMap deviceEntry(const QString &displayName, const QString &sourceName);
    static std::uint32_t deviceIdForSourceName(const QString &sourceName);
    // The input devices (sources that are not monitors), then the system-audio device when the
    // default output has a monitor; empty when the server does not answer.
    QList<QVariantMap> getAudioInputDeviceIDsHelper() const;
    // The input devices without the system-audio device.
    QList<QVariantMap> getAudioInPutDeviceIDs() const;
    // The system-audio device, or an empty map.
    QVariantMap getComputerAudioInputDeviceID() const;

    // Chooses the device to capture. The input is opened at once only while monitoring is open
    // or a recording runs (it is reopened on the new device); false, with lastError(), when
    // that fails or the name is empty. The device's own volume is left as the user set it.
    bool configureAudioUnit(const QString &sourceName);
    bool hasAudioUnit() const { return !sourceName_.isEmpty(); }
    QString deviceSourceName() const { return sourceName_; }
    // Forgets the device and closes its input.
    void closeAudioUnit();

    // Keeps the input open for the level meter while no recording runs (a window showing it).
    bool openMonitoring();
    void closeMonitoring();
    bool isMonitoring() const { return monitoring_; }
    bool isCapturing() const;

    // Closes any current file, then creates the new one (type 0 WAV, otherwise M4A); an empty
    // path only closes. False, with lastError(), when the file cannot be made or the closed
    // one failed to write.
    bool setOutPutAudioPath(const QString &path, int type);
    // Finishes and closes the file and clears the counters; false when its writing failed.
    bool stopRecordToAudioFile();

    double recordFileLength() const;
    void setRecordFileLength(double seconds);

    // Starting needs a device, and opens its input when it is not open.
    bool startRecordAudio();
    bool stopRecordAudio();
    bool pauseRecordAudio();
    bool resumeRecordAudio();
    bool isStart() const { return status_.load() != kStopped; }
    bool isPause() const { return status_.load() == kPaused; }

    double recordVolume() const { return gain_.load(); }
    void setRecordVolume(double gain) { gain_.store(gain); }
    BuildInAudioRecordDelegate *delegate() const { return delegate_; }
    // Set it before the input opens; it is read on the capture thread.
    void setDelegate(BuildInAudioRecordDelegate *delegate) { delegate_ = delegate; }
    QString outputPath() const { return outputPath_; }
    // The last failure of an operation above, for the caller to show.
    QString lastError() const { return lastError_; }

    // The capture call-back's work for `frames` interleaved frames in the capture format.
    void audioInputAction(const float *samples, std::size_t frames);

private:
    enum Status { kStopped = 0, kRecording = 1, kPaused = 2 };

    bool openInput();
    void closeInput();
    void closeInputUnlessNeeded();
    bool needWriteFileAtCurrent() const;
    std::int64_t updateAudioFileNeededTime();
    void updateLastAudioFileTime();
    void resetRecordAudioFileTime();
    float writeBuffer(const float *samples, std::size_t frames, double gain, bool write);
    void fillGap(std::size_t frames);
    bool fail(const QString &message);

    std::shared_ptr<kv::AudioBackend> backend_;
    Clock clock_;
    QString sourceName_;
    QString outputPath_;
    QString lastError_;
    bool monitoring_ = false;
    std::unique_ptr<kv::AudioInputStream> input_;
    BuildInAudioRecordDelegate *delegate_ = nullptr;
    std::atomic<int> status_{kStopped};
    std::atomic<double> gain_{1.0};

    // What the call-back and the caller's thread share, behind the session lock.
    struct Session {
        std::unique_ptr<AudioFileWriter> writer;
        std::int64_t audioFileTimeNeed = 0; // ns of recording the file should cover
        std::uint64_t lastRecordTime = 0;   // clock reading of the last accounting
        std::int64_t recordFramesSync = 0;  // frames the file is to reach at least
        std::int64_t recordFrames = 0;      // frames handed to the writer
    };
    mutable std::mutex sessionMutex_;
    Session session_;
};

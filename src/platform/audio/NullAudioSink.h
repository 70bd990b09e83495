// A sound device for tests: plays nothing, and moves only when the test advances its clock.
#pragma once

#include "platform/audio/AudioBackend.h"

#include <QFile>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace kv {

// One sink (its name, default "null") and its monitor source ("<name>.monitor"). Each advance of
// the clock pulls the due frames from every running output stream in periods, mixes them (each
// times its gain), keeps the mix if asked, writes it to a WAV file if one is set, and hands it to
// every running input stream of the monitor. Everything happens on the thread that advances the
// clock, so the results are the same on every run.
class NullAudioSink : public AudioBackend, public std::enable_shared_from_this<NullAudioSink> {
public:
    static std::shared_ptr<NullAudioSink> create(const AudioStreamFormat &format = AudioStreamFormat(),
                                                 const QString &name = QStringLiteral("null"),
                                                 std::size_t periodFrames = 512);
    ~NullAudioSink() override;

    // The test clock: pulls every frame that falls due within `duration` (fractions carry over).
    void advance(std::chrono::microseconds duration);
    void advanceFrames(std::uint64_t frames);
    std::uint64_t framesPlayed() const;
    std::chrono::microseconds clock() const;

    // Keeps the mixed output in memory (off by default).
    void setKeepsOutput(bool keep);
    std::vector<float> takeOutput();

    // Writes the mixed output to a 32-bit float WAV file from now on; an empty path closes it.
    bool setOutputFile(const QString &path);

    const AudioStreamFormat &format() const { return format_; }
    const QString &sinkName() const { return name_; }
    QString monitorName() const { return name_ + QStringLiteral(".monitor"); }
    int runningOutputCount() const;

    std::unique_ptr<AudioOutputStream> createOutputStream(const QString &name, const AudioStreamFormat &format,
                                                          AudioPullCallback callback,
                                                          const QString &sinkName = QString()) override;
    std::unique_ptr<AudioInputStream> createInputStream(const QString &name, const QString &sourceName,
                                                        const AudioStreamFormat &format,
                                                        AudioPushCallback callback) override;
    QList<AudioDeviceInfo> sinks() override;
    QList<AudioDeviceInfo> sources() override;
    QString defaultSinkName() override { return name_; }
    QString defaultSourceName() override { return monitorName(); }

    // Used by the sink's streams.
    struct Output;
    struct Input;
    void attach(Output *output);
    void detach(Output *output);
    void attach(Input *input);
    void detach(Input *input);

private:
    NullAudioSink(const AudioStreamFormat &format, const QString &name, std::size_t periodFrames);
    void pullPeriod(std::size_t frames);
    void finishFile();

    AudioStreamFormat format_;
    QString name_;
    std::size_t periodFrames_;
    mutable std::recursive_mutex mutex_;
    std::vector<Output *> outputs_;
    std::vector<Input *> inputs_;
    std::uint64_t framesPlayed_ = 0;
    std::chrono::microseconds clock_{0};
    bool keepOutput_ = false;
    std::vector<float> output_;
    std::vector<float> mix_;
    std::vector<float> scratch_;
    QFile file_;
    std::uint64_t fileBytes_ = 0;
};

} // namespace kv

// The voice-over recording window: a modal window in which the user chooses the input device,
// sets the recording volume while watching a live level meter, chooses whether the project's
// sound plays during the recording, then starts or cancels. It owns the application's one
// AudioRecorder for its whole life and gives it a fresh file in the temporary folder for each
// recording, named by the date (TrackAudioFiles::reserveRecordingPath).
//
// Starting only prepares the file and closes the window: the recorder starts together with
// the playback, in beginRecording(), so the recording and the timeline run from the same
// moment.
//
// Main thread only; the meter reads the level the recorder's capture thread leaves.
#pragma once

#include "capture/AudioRecorder.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QSlider;

// The meter's smoothing over the last five readings (newest first: 0.5, 0.2, 0.15, 0.1, 0.05)
// of three times the input level; a steady level L shows as 3 L of the full scale.
class LevelMeterSmoothing {
public:
    // Takes a level reading and answers the smoothed share of the full scale.
    float push(double level);

private:
    std::array<float, 5> history_{}; // newest first
};

class RecordAudioWndController : public QDialog {
public:
    static constexpr int kMeterTickMs = 20;
    static constexpr int kMeterMaximum = 1000;

    // A null backend means the sound server.
    explicit RecordAudioWndController(std::shared_ptr<kv::AudioBackend> backend = nullptr, QWidget *parent = nullptr);
    ~RecordAudioWndController() override;

    AudioRecorder &audioRecorder() { return *audioRecorder_; }

    // Before each opening: the device list again (the chosen device stays chosen when still
    // listed) and the meter.
    void resetVideoAudioDevicePopBtn();
    void startGetLevel();
    void endGetLevel();
    void showLevelTimer();
    bool isMeterRunning() const { return timerLevel_.isActive(); }
    int levelIndicatorValue() const;

    void configAudioDevice(int index);
    void chooseAudioDevice();
    void setRecordVolume(int sliderValue);
    QString volumeLabelText() const;

    // The window's buttons. Start with no input device listed tells the user so and leaves
    // the window up.
    void cancelRecord();
    void startRecord();
    bool wasStartChosen() const { return startChosen_; }

    // Picks the output file and hands it to the recorder; false when no file could be made.
    bool configRecordForExportPath();
    // Starts the playback (through the callback) and the recorder in the same step; true when
    // the recorder runs.
    bool beginRecording(const std::function<void()> &startPlayback);
    // Stops the recorder and answers the finished file; empty when nothing was recorded. A file
    // that lost a part of the recording is kept (and logged).
    QString stopRecord();
    bool isRecording() const { return audioRecorder_->isStart(); }
    QString finishRecordPath_() const { return audioRecorder_->outputPath(); }
    bool isPlayProjectAudio_() const;
    void setPlayProjectAudio(bool play);

    QComboBox *devicePopUp() const { return popAudioDevices_; }
    QSlider *volumeSlider() const { return slideVolume_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void windowDidLoad();

    std::unique_ptr<AudioRecorder> audioRecorder_;
    QComboBox *popAudioDevices_ = nullptr;
    QProgressBar *audioLevel_ = nullptr;
    QSlider *slideVolume_ = nullptr;
    QCheckBox *btnChoosePlayVolume_ = nullptr;
    QLabel *lblShowVolume_ = nullptr;
    QList<QVariantMap> aryInputAudioDevice_;
    QTimer timerLevel_;
    LevelMeterSmoothing meter_;
    bool loaded_ = false;
    bool startChosen_ = false;
};

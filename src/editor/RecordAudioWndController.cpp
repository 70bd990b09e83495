/*
 * Runs the voice-over dialog around one AudioRecorder: choosing a device, setting the volume,
 * showing the input level and reserving the output file. The first showing fills the device list;
 * startGetLevel opens monitoring and feeds the meter until endGetLevel. Start only reserves a path
 * and accepts the dialog; the recording itself runs from beginRecording to stopRecord, called from
 * outside. startChosen_ links the two phases: it tells closeEvent to leave monitoring open when a
 * recording is about to follow.
 */
#include "editor/RecordAudioWndController.h"

#include "platform/ui/Accessibility.h"
#include "editor/TrackAudioFiles.h"
#include "platform/ui/AlertService.h"
#include "platform/ui/UiGeometry.h"
#include "timeline/model/ProjectGlobals.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace {
const QString kDeviceName = QStringLiteral("DeviceName");
const QString kDeviceUID = QStringLiteral("DeviceUID");
} // namespace

float LevelMeterSmoothing::push(double level)
{
    // Shifted from the oldest entry down, so that no value is overwritten before it has been
    // copied.
    for (std::size_t i = history_.size() - 1; i > 0; --i)
        history_[i] = history_[i - 1];
    // The weights below add up to 1, so a steady level of 0.2 settles at 0.6. A jump from silence
    // to 0.2 shows as 0.3, 0.42, 0.51, 0.57 and then 0.6 over five pushes.
    history_[0] = float(level * 3);
    const double smoothed = 0.5 * history_[0] + 0.2 * history_[1] + 0.15 * history_[2] + 0.1 * history_[3] +
                            0.05 * history_[4];
    return float(smoothed);
}

RecordAudioWndController::RecordAudioWndController(std::shared_ptr<kv::AudioBackend> backend, QWidget *parent)
    : QDialog(parent), audioRecorder_(std::make_unique<AudioRecorder>(std::move(backend)))
{
    buildWindow();
    // Only the interval is set here; startGetLevel starts the timer.
    timerLevel_.setInterval(kMeterTickMs);
    QObject::connect(&timerLevel_, &QTimer::timeout, [this] { showLevelTimer(); });
}

RecordAudioWndController::~RecordAudioWndController()
{
    // The timer goes first because its tick reads the recorder; a running recording is then
    // stopped before monitoring is closed.
    timerLevel_.stop();
    if (audioRecorder_->isStart())
        audioRecorder_->stop();
    audioRecorder_->closeMonitoring();
}

// The window: device, volume with its percentage, the level meter, the play-project box and
// the two buttons.
void RecordAudioWndController::buildWindow()
{
    setWindowTitle(QStringLiteral("Record Voice-over"));
    setModal(true);
    setFixedSize(380, 190);
    setAutoFillBackground(true);
    // Each label gets the dialog as parent, which deletes it; only the volume label's pointer is
    // kept, for later updates.
    const auto label = [this](const QString &text, const QRect &frame) {
        auto *l = new QLabel(text, this);
        l->setGeometry(frame);
        return l;
    };
    label(QStringLiteral("Input Device:"), QRect(20, 20, 100, 22));
    popAudioDevices_ = new QComboBox(this);
    popAudioDevices_->setGeometry(124, 20, 236, 24);
    kv::ui::setControlName(popAudioDevices_, QStringLiteral("Input Device"));
    label(QStringLiteral("Volume:"), QRect(20, 56, 100, 22));
    slideVolume_ = new QSlider(Qt::Horizontal, this);
    // A thousand steps give tenths of a percent, while the label shows whole percents.
    slideVolume_->setRange(0, 1000);
    slideVolume_->setValue(1000);
    slideVolume_->setGeometry(124, 56, 180, 22);
    slideVolume_->setAccessibleName(QStringLiteral("Volume"));
    lblShowVolume_ = label(QStringLiteral("100%"), QRect(312, 56, 48, 22));
    label(QStringLiteral("Level:"), QRect(20, 88, 100, 22));
    audioLevel_ = new QProgressBar(this);
    audioLevel_->setRange(0, kMeterMaximum);
    audioLevel_->setValue(0);
    audioLevel_->setTextVisible(false);
    audioLevel_->setGeometry(124, 92, 236, 14);
    btnChoosePlayVolume_ = new QCheckBox(QStringLiteral("Play project audio while recording"), this);
    btnChoosePlayVolume_->setGeometry(20, 118, 340, 22);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(184, 150, 84, 28);
    auto *start = new QPushButton(QStringLiteral("Start"), this);
    start->setGeometry(276, 150, 84, 28);
    start->setDefault(true);

    QObject::connect(cancel, &QPushButton::clicked, [this] { cancelRecord(); });
    QObject::connect(start, &QPushButton::clicked, [this] { startRecord(); });
    // activated fires for a choice by the user, not for changes made in code, so the methods that
    // refill the list configure the device themselves.
    QObject::connect(popAudioDevices_, &QComboBox::activated, [this](int) { chooseAudioDevice(); });
    // Connected after the slider has its first value and the label exists, since setRecordVolume
    // writes to that label.
    QObject::connect(slideVolume_, &QSlider::valueChanged, [this](int v) { setRecordVolume(v); });
}

void RecordAudioWndController::windowDidLoad()
{
    loaded_ = true;
    popAudioDevices_->clear();
    // The list and the combo box rows are filled in the same order, so one index serves both; code
    // that changes one must change the other.
    aryInputAudioDevice_ = audioRecorder_->audioInputDevices();
    for (const QVariantMap &entry : aryInputAudioDevice_)
        popAudioDevices_->addItem(entry.value(kDeviceName).toString());
    // The first device matches the row a freshly filled combo box shows; with no devices the call
    // does nothing.
    configAudioDevice(0);
}

void RecordAudioWndController::showEvent(QShowEvent *event)
{
    // The device list may already have been loaded by resetVideoAudioDevicePopBtn, which sets the
    // same flag.
    if (!loaded_)
        windowDidLoad();
    // Reset at each showing, so that an earlier Start cannot keep monitoring open when the window
    // is closed this time.
    startChosen_ = false;
    QDialog::showEvent(event);
}

void RecordAudioWndController::closeEvent(QCloseEvent *event)
{
    if (!startChosen_)
        endGetLevel();
    QDialog::closeEvent(event);
}

// --- devices and volume -------------------------------------------------------------------

void RecordAudioWndController::configAudioDevice(int index)
{
    // An empty combo box reports -1 as its current index; the recorder then keeps the device it
    // has.
    if (index >= 0 && index < aryInputAudioDevice_.size())
        audioRecorder_->configAudioDevice(aryInputAudioDevice_[index]);
}

void RecordAudioWndController::chooseAudioDevice()
{
    configAudioDevice(popAudioDevices_->currentIndex());
}

// Refreshes the device list while keeping the user's choice. Before the first load there is no
// choice to keep, so it simply loads.
void RecordAudioWndController::resetVideoAudioDevicePopBtn()
{
    if (!loaded_) {
        windowDidLoad();
        return;
    }
    // The chosen device is kept by its identity: two devices may show the same name.
    const int current = popAudioDevices_->currentIndex();
    // Has to be read before the list is cleared and replaced, as the index means nothing in the
    // new list.
    const QVariant chosen = current >= 0 && current < aryInputAudioDevice_.size()
                                ? aryInputAudioDevice_[current].value(kDeviceUID)
                                : QVariant();
    popAudioDevices_->clear();
    aryInputAudioDevice_ = audioRecorder_->audioInputDevices();
    // The first device is the fallback when the chosen one has gone or none was chosen.
    int index = 0;
    for (int i = 0; i < aryInputAudioDevice_.size(); ++i) {
        popAudioDevices_->addItem(aryInputAudioDevice_[i].value(kDeviceName).toString());
        if (chosen.isValid() && aryInputAudioDevice_[i].value(kDeviceUID) == chosen)
            index = i;
    }
    if (!aryInputAudioDevice_.isEmpty())
        popAudioDevices_->setCurrentIndex(index);
    // Setting the index in code does not emit activated, so the device is passed to the recorder
    // here; this also covers the fallback.
    chooseAudioDevice();
}

void RecordAudioWndController::setRecordVolume(int sliderValue)
{
    // Slider position 755 of 1000 gives the recorder 0.755 and the label 75%, cut and not rounded.
    const double value = double(sliderValue) / slideVolume_->maximum();
    audioRecorder_->setRecordVolume(value);
    lblShowVolume_->setText(QStringLiteral("%1%").arg(int(value * 100)));
}

QString RecordAudioWndController::volumeLabelText() const
{
    return lblShowVolume_->text();
}

// --- meter --------------------------------------------------------------------------------

void RecordAudioWndController::startGetLevel()
{
    // Stopped first, so a repeated call restarts the metering and no tick is due until monitoring
    // has been opened again.
    timerLevel_.stop();
    audioRecorder_->openMonitoring();
    timerLevel_.start();
}

void RecordAudioWndController::endGetLevel()
{
    timerLevel_.stop();
    // A running recording keeps monitoring open; stopRecord closes it later.
    if (!audioRecorder_->isStart())
        audioRecorder_->closeMonitoring();
}

void RecordAudioWndController::showLevelTimer()
{
    const float smoothed = meter_.push(audioRecorder_->audioLevel());
    // The smoothed value can pass 1 because levels are tripled: a steady 0.5 gives 1.5, which is
    // held to the full bar.
    audioLevel_->setValue(std::clamp(int(audioLevel_->maximum() * smoothed), 0, audioLevel_->maximum()));
}

int RecordAudioWndController::levelIndicatorValue() const
{
    return audioLevel_->value();
}

// --- recording ----------------------------------------------------------------------------

void RecordAudioWndController::cancelRecord()
{
    // Cleared before the dialog closes, so that closeEvent also takes this as a cancel.
    startChosen_ = false;
    endGetLevel();
    reject();
}

void RecordAudioWndController::startRecord()
{
    if (aryInputAudioDevice_.isEmpty()) {
        // Nothing could be recorded: say so, and leave the window up for Cancel.
        startChosen_ = false;
        kv::AlertRequest alert;
        alert.messageText = QStringLiteral("There is no audio input device.");
        alert.informativeText = QStringLiteral("Connect a microphone or another input device, then try again.");
        alert.defaultButton = QStringLiteral("OK");
        kv::AlertService::current()->runModal(alert, this);
        return;
    }
    // The file is settled before the dialog is accepted, so an accepted dialog means that the
    // recorder has an output path. If that fails, the window closes as if cancelled, with the
    // cause in the log.
    startChosen_ = configRecordForExportPath();
    if (!startChosen_) {
        cancelRecord();
        return;
    }
    accept();
}

bool RecordAudioWndController::configRecordForExportPath()
{
    QString error;
    const QString path = TrackAudioFiles::reserveRecordingPath(g_TempPath.get(), QDateTime::currentDateTime(), &error);
    // The path is tested first, so the recorder is never handed an empty one; the same test picks
    // whose error text is logged.
    if (path.isEmpty() || !audioRecorder_->setOutputPath(path)) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nCreate Record Audio File\n%2")
                                    .arg(QStringLiteral("RecordAudioWndController"),
                                         path.isEmpty() ? error : audioRecorder_->lastError());
        return false;
    }
    return true;
}

bool RecordAudioWndController::beginRecording(const std::function<void()> &startPlayback)
{
    // Playback is started before the recorder; an empty function skips it.
    if (startPlayback)
        startPlayback();
    // Success needs both a start that reports no failure and a recorder that says it is running.
    return audioRecorder_->start() && audioRecorder_->isStart();
}

QString RecordAudioWndController::stopRecord()
{
    // Taken before the stop, so the result does not depend on what the recorder keeps afterwards.
    const QString path = audioRecorder_->outputPath();
    const bool whole = audioRecorder_->stop();
    timerLevel_.stop();
    // Closed without the check made in endGetLevel, since the recording has just been stopped.
    audioRecorder_->closeMonitoring();
    if (!whole)
        qWarning().noquote() << QStringLiteral("voice-over recording %1 is not whole: %2")
                                    .arg(path, audioRecorder_->lastError());
    // What was written is kept, even when a part of the recording was lost.
    return !path.isEmpty() && QFileInfo(path).size() > 0 ? path : QString();
}

bool RecordAudioWndController::isPlayProjectAudio_() const
{
    // The check box is the only place where this setting is held, so it reflects the user's clicks
    // as well as setPlayProjectAudio.
    return btnChoosePlayVolume_->isChecked();
}

void RecordAudioWndController::setPlayProjectAudio(bool play)
{
    btnChoosePlayVolume_->setChecked(play);
}

// The export progress window: a bar, a percentage that never reads 0, 99 or 100, and the
// elapsed time counted by its own one-second timer. The export controller shows it modally for
// the whole export, feeds it the progress once a second and closes it at the end; its Cancel
// button ends the modal run (the export controller then cancels the export).
#pragma once

#include <QDialog>
#include <QTimer>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

class ProgressWndController : public QDialog {
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 130;

    explicit ProgressWndController(QWidget *parent = nullptr);

    void startExport();
    // p from 0 to 1: the bar shows at least 0.001; the text is 100 p cut to 1 … 98 percent.
    void showConverteredProgress(float progress);
    // Stops the timer and ends this window's modal run (only its own).
    void cancelExport();
    void hadUsedTime();
    int finishExportDo() const;
    void showExportState(const QString &state);

    // --- state for tests --------------------------------------------------------------------
    double barValue() const { return barValue_; }
    QString percentText() const;
    QString usedTimeText() const;
    int usedTime_() const { return usedTime_value_; }
    bool isTimerRunning() const { return timerUsed_.isActive(); }
    // cancelExport has ended the display since the last startExport.
    bool isEnded() const { return ended_; }
    QPushButton *cancelButton() const { return btnCancel_; }

protected:
    void reject() override { cancelExport(); }

private:
    QProgressBar *pIndProgressShow_ = nullptr;
    QLabel *lblProgressShow_ = nullptr;
    QLabel *lblShowUsedTime_ = nullptr;
    QComboBox *popFinishConverterDo_ = nullptr;
    QLabel *lblComverterState_ = nullptr;
    QPushButton *btnCancel_ = nullptr;
    QTimer timerUsed_;
    int usedTime_value_ = 0;
    double barValue_ = 0;
    bool ended_ = true;
};

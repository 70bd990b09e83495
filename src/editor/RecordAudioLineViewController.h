// The voice-over track: an audio track in its voice-over mode with the recording bar, a red
// bar that grows every 0.1 s from where the recording started to the moving play-head.
//
// The start is kept as a timeline time, not a pixel, so a zoom during the recording moves the
// bar with the timeline, and the finished recording lands at that time whatever the zoom is
// when it ends (loadRecordingAtStart).
#pragma once

#include "editor/MusicLineViewController.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

// The recording bar: a rounded red rectangle at 70 % opacity.
class RecordingBackView : public QWidget {
public:
    explicit RecordingBackView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The background of a recording control area: a dark gradient bar with a top edge line.
class VideoRecordControlBackView : public QWidget {
public:
    explicit VideoRecordControlBackView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class RecordAudioLineViewController : public MusicLineViewController {
public:
    static constexpr int kTickMs = 100;

    RecordAudioLineViewController();
    ~RecordAudioLineViewController() override;

    // Shows the bar at the play-head and starts the 0.1 s timer (again: the bar moves to the
    // new play-head).
    void startRecordVoiceover();
    // One tick: the bar reaches from the start to the play-head.
    void timerShowRecordView();
    // Stops the timer and takes the bar away.
    void stopRecordVoiceover();
    bool isRecordingBarShown() const;

    // The timeline time where the recording started.
    float recordStartTime() const { return recordStartTime_; }
    // Places a finished recording as a voice-over clip at the start time; false, with the
    // reason for the user in `why`, when it cannot be placed.
    bool loadRecordingAtStart(const QString &path, QString *why = nullptr);

    // The bar's y-up frame in the track.
    QRectF recordingBarFrame() const { return barFrame_; }

private:
    void placeBar(const QRectF &frame);
    QRectF idleBarFrame() const;

    QPointer<RecordingBackView> recordingBackView_;
    QTimer timerRecordLine_;
    QRectF barFrame_;
    float recordStartTime_ = 0;
};

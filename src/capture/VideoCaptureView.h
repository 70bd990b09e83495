// The camera recorder's live preview, in the camera helper: a view that shows the session's
// latest picture stretched to its bounds, then draws over it a black veil at alpha 0.1 and,
// when the border width is above 0 and a border colour is set, the bounds stroked in that
// colour with a line twice the border width (half of it falls outside, so a band of the
// border width shows).
//
// presentFrame may be called from any thread (the capture thread): the picture goes into one
// latest-frame slot behind one lock, and a repaint is queued to the view's thread unless one is
// already pending, so a slow GUI thread skips pictures instead of queueing them. Everything
// else is for the view's thread only.
#pragma once

#include "capture/VideoRecorderInternal.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <mutex>

class VideoCaptureView : public QWidget, public CameraPreviewSink {
public:
    explicit VideoCaptureView(QWidget *parent = nullptr);

    float borderWidth() const { return borderWidth_; }
    void setBorderWidth(float width);
    // An invalid colour: no border.
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor &color);

    void presentFrame(const QImage &picture) override;
    // The picture shown by the next paint (a copy of the slot).
    QImage latestFrame() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float borderWidth_ = 0;
    QColor borderColor_;
    mutable std::mutex lock_;
    struct Slot {
        QImage picture;
        bool repaintPending = false;
    } slot_;
};

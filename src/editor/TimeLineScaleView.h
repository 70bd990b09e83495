// The timeline's content view: the track views and the play-head bar lie in it and share its
// x axis. It draws the ruler band along its top and, at the end time of every photo-track
// slot, a thin line across the whole timeline with the time beside it. It converts between
// time and pixels only through its delegate (the main window controller, which asks the
// photo track); without a delegate every conversion gives 0.
#pragma once

#include <QList>
#include <QWidget>

class TimeLineScaleViewDelegate
{
public:
    virtual ~TimeLineScaleViewDelegate() = default;
    virtual float getScalePixelForTime(float time) = 0;
    virtual float getTimeForScalePixel(float x) = 0;
};

class TimeLineScaleView : public QWidget
{
public:
    explicit TimeLineScaleView(QWidget *parent = nullptr);

    void setDelegate(TimeLineScaleViewDelegate *delegate) { delegate_ = delegate; }
    // Replaces the marks (slot end times in seconds) and redraws.
    void flushDrawLine(const QList<float> &times);
    const QList<float> &marks() const { return aryDrawTimeLines_; }
    float getScalePixelForTime(float time) const;
    float getTimeForScalePixel(float x) const;
    // A mark's label: "%ds" under a minute, else "%d:%02ds" (whole seconds, cut toward zero).
    static QString labelForTime(float time);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<float> aryDrawTimeLines_;
    TimeLineScaleViewDelegate *delegate_ = nullptr;
};

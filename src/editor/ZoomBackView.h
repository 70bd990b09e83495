// The timeline's zoom control: a minus button, a knob track and a plus button, holding a range
// and a value (the zoom factor). The owner sets the minimum (0.4) and turns every reported
// value into the timeline zoom. ZoomSliderModel is the control's arithmetic and hit rules in
// the view's y-up coordinates; ZoomBackView draws it and routes the mouse, and shows screen
// readers a slider with its two buttons ("Zoom Out", "Zoom In").
#pragma once

#include "platform/ui/Accessibility.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class ZoomSliderModel {
public:
    static constexpr float kTrackStart = 35; // knob centre at the minimum
    static constexpr float kTrackLength = 75; // … and 75 px further at the maximum
    static constexpr float kStepShare = 0.02f; // one button click: 2 % of the range

    static QRectF leftBtnRect() { return QRectF(7, 1, 16, 16); }
    static QRectF rightBtnRect() { return QRectF(120, 1, 16, 16); }
    static QRectF inRect() { return QRectF(20, 3, 98, 16); }

    float minValue_() const { return min_; }
    float maxValue_() const { return max_; }
    float floatValue_() const { return value_; }
    // Each keeps the value within the range.
    void setMinValue_(float value);
    void setMaxValue_(float value);
    void setFloatValue_(float value);

    // The value at a knob-track x (clamped to the range).
    float valueForPointX(float x) const;
    // The knob's centre x for the current value.
    float knobCentreX() const;

    // A press at `point`: the value to report, if the press changed it (a button) or grabbed
    // the knob (the knob track); `grabbed` tells whether drags follow.
    std::optional<float> press(const QPointF &point, bool *grabbed);

private:
    float min_ = 0;
    float max_ = 1;
    float value_ = 1;
};

class ZoomBackView : public QWidget, public kv::ui::AccessibleControls {
public:
    // The control's fixed size: its picture's ("ZoomBackImage.png").
    static constexpr int kWidth = 143;
    static constexpr int kHeight = 20;

    explicit ZoomBackView(QWidget *parent = nullptr);

    ZoomSliderModel &model() { return model_; }
    // The owner's receiver of every reported value.
    void setOnZoomChanged(std::function<void(float)> receiver) { changeSlideZoomValue_ = std::move(receiver); }
    void setFloatValue_(float value);
    void setMinValue_(float value);
    float floatValue_() const { return model_.floatValue_(); }
    bool isKnobPressed() const { return knobPressed_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }
    QList<kv::ui::AccessiblePart> accessibleParts() const override;
    std::optional<kv::ui::AccessibleRange> accessibleRange() const override;
    // Sets the value as a drag of the knob would (reported to the owner).
    void setAccessibleValue(double value) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF yUp(const QPointF &qtPoint) const;
    void report(float value);

    ZoomSliderModel model_;
    std::function<void(float)> changeSlideZoomValue_;
    QImage back_;
    QImage knob_;
    QImage knobPressed2_;
    bool knobPressed_ = false;
};

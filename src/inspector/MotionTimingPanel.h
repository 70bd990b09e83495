// The timing controls shared by the motion panel and the text slide motion panel: the duration
// (slider and field), the fade-in and fade-out (fields only) and the time the motion ends
// (slider and field), all in seconds with one decimal and "S". The panel works on the motion
// record's edited copies and has the record derive its working values when editing ends or
// before a preview.
#pragma once

#include "inspector/PropertyPanel.h"

#include <memory>

class MotionItem;

class MotionTimingPanel : public PropertyPanel {
public:
    static constexpr double kDurationMinimum = 1;

    void endEditting() override;
    // Commits the controls and has the record derive its working values, keeping the record.
    void previewMotionInMotionCrop();

    ValueSlider *sldDuration() const { return sldDuration_; }
    PanelTextField *edtDuraion() const { return edtDuraion_; }
    PanelTextField *edtFadeInDuration() const { return edtFadeInDuration_; }
    PanelTextField *edtFadeOutDuration() const { return edtFadeOutDuration_; }
    ValueSlider *sldMotionEndAt() const { return sldMotionEndAt_; }
    PanelTextField *edtMotionEndAt() const { return edtMotionEndAt_; }
    const std::shared_ptr<MotionItem> &oCurrentMotionItem() const { return oCurrentMotionItem_; }

protected:
    MotionTimingPanel(const QString &title, int expandedHeight, int controlsTop);

    // The motion end's maximum for a duration (the duration itself unless a kind limits it).
    virtual double motionEndLimit(double duration) const { return duration; }
    // Shows the record's edited timing; `limitMotionEnd` NO leaves the motion-end maximum as
    // it was.
    void showTiming(const std::shared_ptr<MotionItem> &motion, bool limitMotionEnd = true);
    void forgetMotion();

    std::shared_ptr<MotionItem> oCurrentMotionItem_;

private:
    void buildControls(int top);
    // The motion end follows a new duration to its maximum.
    void moveMotionEndWithDuration();
    void getValueFromInterface();

    ValueSlider *sldDuration_ = nullptr;
    PanelTextField *edtDuraion_ = nullptr;
    PanelTextField *edtFadeInDuration_ = nullptr;
    PanelTextField *edtFadeOutDuration_ = nullptr;
    ValueSlider *sldMotionEndAt_ = nullptr;
    PanelTextField *edtMotionEndAt_ = nullptr;
};

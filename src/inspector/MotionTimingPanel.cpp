/*
 * Turns a motion's timing into sliders and text fields and carries the edited values back.
 * showTiming() copies the record into the controls; from then on a changed control updates its
 * partner controls and leaves the record alone. getValueFromInterface() writes the values back
 * when a preview is asked for or editing ends, and checkMotionInfo() follows that write.
 */
#include "inspector/MotionTimingPanel.h"

#include "timeline/model/MotionItem.h"

// Layout of the timing rows from `top` (Qt coordinates of the content view, 70 high).
void MotionTimingPanel::buildControls(int top)
{
    addLabel(QStringLiteral("Duration:"), QRect(10, top, 80, 22));
    // The 20 is a starting maximum; showTiming() replaces it with the record's own.
    sldDuration_ = addSlider(QRect(90, top, 120, 22), kDurationMinimum, 20);
    edtDuraion_ = addField(QRect(216, top, 54, 22));
    addLabel(QStringLiteral("Fade in:"), QRect(10, top + 24, 60, 22));
    edtFadeInDuration_ = addField(QRect(72, top + 24, 54, 22));
    addLabel(QStringLiteral("Fade out:"), QRect(146, top + 24, 64, 22));
    edtFadeOutDuration_ = addField(QRect(216, top + 24, 54, 22));
    addLabel(QStringLiteral("Motion end:"), QRect(10, top + 48, 80, 22));
    sldMotionEndAt_ = addSlider(QRect(90, top + 48, 120, 22), 0, 5);
    edtMotionEndAt_ = addField(QRect(216, top + 48, 54, 22));
}

MotionTimingPanel::MotionTimingPanel(const QString &title, int expandedHeight, int controlsTop)
    : PropertyPanel(title, expandedHeight)
{
    buildControls(controlsTop);
    sldDuration_->setAction([this] {
        showSeconds(edtDuraion_, sldDuration_->doubleValue());
        moveMotionEndWithDuration();
    });
    sldMotionEndAt_->setAction([this] { showSeconds(edtMotionEndAt_, sldMotionEndAt_->doubleValue()); });
    // Ending an edit sets the slider with setDoubleValue(), which does not run the slider's
    // action, so the motion end has to be moved from here as well.
    wireSecondsField(edtDuraion_, sldDuration_, [this] { moveMotionEndWithDuration(); });
    wireSecondsField(edtFadeInDuration_, nullptr);
    wireSecondsField(edtFadeOutDuration_, nullptr);
    wireSecondsField(edtMotionEndAt_, sldMotionEndAt_);
}

void MotionTimingPanel::moveMotionEndWithDuration()
{
    const double end = motionEndLimit(sldDuration_->doubleValue());
    // The maximum goes first because setDoubleValue() clamps to it: going from 5 to 8 seconds in
    // the other order would leave the slider at 5.
    sldMotionEndAt_->setMaxValue(end);
    sldMotionEndAt_->setDoubleValue(end);
    showSeconds(edtMotionEndAt_, end);
}

void MotionTimingPanel::showTiming(const std::shared_ptr<MotionItem> &motion, bool limitMotionEnd)
{
    sldDuration_->setMaxValue(motion->dMaxDuration());
    sldDuration_->setDoubleValue(motion->dUIDuration());
    showSeconds(edtDuraion_, motion->dUIDuration());
    showSeconds(edtFadeInDuration_, motion->dUIFadeInDuration());
    showSeconds(edtFadeOutDuration_, motion->dUIFadeOutDuration());
    showSeconds(edtMotionEndAt_, motion->dUIMotionEndAt());
    if (limitMotionEnd)
        sldMotionEndAt_->setMaxValue(motionEndLimit(motion->dUIDuration()));
    sldMotionEndAt_->setDoubleValue(motion->dUIMotionEndAt());
}

void MotionTimingPanel::getValueFromInterface()
{
    if (!oCurrentMotionItem_)
        return;
    // Duration and motion end come from the sliders, which keep more digits than the fields show.
    // The fades have no slider, so a fade of 0.33 shown as "0.3S" is stored as 0.3.
    oCurrentMotionItem_->setDUIDuration(sldDuration_->doubleValue());
    oCurrentMotionItem_->setDUIFadeInDuration(secondsOf(edtFadeInDuration_));
    oCurrentMotionItem_->setDUIFadeOutDuration(secondsOf(edtFadeOutDuration_));
    oCurrentMotionItem_->setDUIMotionEndAt(sldMotionEndAt_->doubleValue());
}

void MotionTimingPanel::previewMotionInMotionCrop()
{
    if (!oCurrentMotionItem_)
        return;
    getValueFromInterface();
    oCurrentMotionItem_->checkMotionInfo();
}

void MotionTimingPanel::endEditting()
{
    // The commit needs the record, so it must come before forgetMotion() drops it.
    previewMotionInMotionCrop();
    forgetMotion();
}

void MotionTimingPanel::forgetMotion()
{
    oCurrentMotionItem_.reset();
}

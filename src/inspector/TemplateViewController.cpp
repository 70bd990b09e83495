/*
 * Edits the two durations of a title template through paired sliders and fields. Starting an edit
 * copies the record into the controls, and ending it copies the sliders back, so between the two
 * the record keeps its old durations. A picked template name does not wait for the end but goes to
 * the delegate at once.
 */
#include "inspector/TemplateViewController.h"

#include "timeline/model/TemplateItem.h"

#include <algorithm>

TemplateViewController::TemplateViewController() : PropertyPanel(QStringLiteral("Template:"), 176)
{
    // Layout of the content (Qt coordinates of the content view, 156 high).
    addPicker(4, QRect(10, 4, 260, 75), [this](const QString &name) {
        if (oDelegate_)
            oDelegate_->updateTemplateName(name);
    });
    addLabel(QStringLiteral("Move in:"), QRect(10, 88, 80, 22));
    sldMoveIn_ = addSlider(QRect(90, 88, 120, 22), 0, 5);
    edtMoveIn_ = addField(QRect(216, 88, 54, 22));
    addLabel(QStringLiteral("Move out:"), QRect(10, 118, 80, 22));
    sldMoveOut_ = addSlider(QRect(90, 118, 120, 22), 0, 5);
    edtMoveOut_ = addField(QRect(216, 118, 54, 22));

    // Moving a slider only refreshes the number beside it.
    sldMoveIn_->setAction([this] { showSeconds(edtMoveIn_, sldMoveIn_->doubleValue()); });
    sldMoveOut_->setAction([this] { showSeconds(edtMoveOut_, sldMoveOut_->doubleValue()); });
    wireSecondsField(edtMoveIn_, sldMoveIn_);
    wireSecondsField(edtMoveOut_, sldMoveOut_);
}

double TemplateViewController::getAllowedDuration(double seconds)
{
    return std::clamp(seconds, 0.5, 5.0);
}

// A null item closes the edit without saving and leaves the old values in the controls. The same
// loss happens when a new item arrives before endEditting.
void TemplateViewController::startEdittingTemplateItem(const std::shared_ptr<TemplateItem> &item)
{
    oCurrentTemplateItem_ = item;
    if (!item)
        return;
    const TemplateValues values = item->snapshot();
    vCtrlSinglePreviewController()->updateWithTitle(values.strTemplateName);
    sldMoveIn_->setDoubleValue(values.dMoveInDuration);
    showSeconds(edtMoveIn_, values.dMoveInDuration);
    sldMoveOut_->setDoubleValue(values.dMoveOutDuration);
    showSeconds(edtMoveOut_, values.dMoveOutDuration);
}

void TemplateViewController::endEditting()
{
    if (!oCurrentTemplateItem_)
        return;
    oCurrentTemplateItem_->setDMoveInDuration(sldMoveIn_->doubleValue());
    oCurrentTemplateItem_->setDMoveOutDuration(sldMoveOut_->doubleValue());
    // Letting go of the record makes a second endEditting do nothing.
    oCurrentTemplateItem_.reset();
}

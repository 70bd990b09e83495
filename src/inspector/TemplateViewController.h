// The title template panel of a text-track title: the text template (picker) and the move-in
// and move-out durations, each a slider and a field in seconds. The durations reach the record
// when editing ends.
#pragma once

#include "inspector/ItemEditViewControllerDelegate.h"
#include "inspector/PropertyPanel.h"

#include <memory>

class TemplateItem;

class TemplateViewController : public PropertyPanel {
public:
    TemplateViewController();

    void setODelegate(ItemEditViewControllerDelegate *delegate) { oDelegate_ = delegate; }
    void startEdittingTemplateItem(const std::shared_ptr<TemplateItem> &item);
    void endEditting() override;
    // The value limited to 0.5 .. 5 s.
    static double getAllowedDuration(double seconds);

    ValueSlider *sldMoveInDuration() const { return sldMoveIn_; }
    ValueSlider *sldMoveOutDuration() const { return sldMoveOut_; }
    PanelTextField *edtMoveInDuration() const { return edtMoveIn_; }
    PanelTextField *edtMoveOutDuration() const { return edtMoveOut_; }

private:
    ValueSlider *sldMoveIn_ = nullptr;
    ValueSlider *sldMoveOut_ = nullptr;
    PanelTextField *edtMoveIn_ = nullptr;
    PanelTextField *edtMoveOut_ = nullptr;
    std::shared_ptr<TemplateItem> oCurrentTemplateItem_;
    ItemEditViewControllerDelegate *oDelegate_ = nullptr;
};

// The slideshow panel of a slideshow slot: the slideshow template (picker) and the time each
// photo shows, a slider bounded by the record's maximum and a field in seconds. The duration
// reaches the record when editing ends.
#pragma once

#include "inspector/ItemEditViewControllerDelegate.h"
#include "inspector/PropertyPanel.h"

#include <memory>

class SlideshowItem;

class SlideshowViewController : public PropertyPanel {
public:
    static constexpr double kDurationMinimum = 1;

    SlideshowViewController();

    void setODelegate(ItemEditViewControllerDelegate *delegate) { oDelegate_ = delegate; }
    void startEdittingSlideshowItem(const std::shared_ptr<SlideshowItem> &item);
    void endEditting() override;

    ValueSlider *sldDuration() const { return sldDuration_; }
    PanelTextField *edtDuration() const { return edtDuration_; }

private:
    ValueSlider *sldDuration_ = nullptr;
    PanelTextField *edtDuration_ = nullptr;
    std::shared_ptr<SlideshowItem> oCurrentSlideshowItem_;
    ItemEditViewControllerDelegate *oDelegate_ = nullptr;
};

// The filter panel: saturation, brightness and contrast of a photo or clip, each as a slider
// (a factor, 1 neutral, 0 to 2) and a percentage field. Every change is written into the
// FilterItem at once and reported, so the pictures that show the item follow.
#pragma once

#include "inspector/ItemEditViewControllerDelegate.h"
#include "inspector/PropertyPanel.h"

#include <memory>

class FilterItem;
class QPushButton;

// The slider factor of each setting and back: brightness is offset by one, contrast above
// neutral is compressed threefold on the slider.
struct FilterSliderScale {
    static double saturationSlider(double record) { return record; }
    static double saturationRecord(double slider) { return slider; }
    static double brightnessSlider(double record) { return record + 1; }
    static double brightnessRecord(double slider) { return slider - 1; }
    static double contrastSlider(double record) { return record <= 1 ? record : 1 + (record - 1) / 3; }
    static double contrastRecord(double slider) { return slider <= 1 ? slider : 1 + (slider - 1) * 3; }
    // The factor a typed text stands for: '150%' and '150' both give 1.5 (a bare number is a
    // percentage, as the field shows); bounded to 0..2. Unacceptable text gives no value.
    static bool factorFromText(const QString &text, double *factor);
};

class FilterViewController : public PropertyPanel {
public:
    FilterViewController();

    void setODelegate(ItemEditViewControllerDelegate *delegate) { oDelegate_ = delegate; }
    void startEdittingFilterItem(const std::shared_ptr<FilterItem> &item);
    void endEditting() override;
    void resetArguments();

    ValueSlider *sldSaturation() const { return sldSaturation_; }
    ValueSlider *sldBrightness() const { return sldBrightness_; }
    ValueSlider *sldContrast() const { return sldContrast_; }
    PanelTextField *edtSaturation() const { return edtSaturation_; }
    PanelTextField *edtBrightness() const { return edtBrightness_; }
    PanelTextField *edtContrast() const { return edtContrast_; }

private:
    void buildControls();
    void wirePair(ValueSlider *slider, PanelTextField *field);
    void getValueFromInterface();
    void reportChange();

    ValueSlider *sldSaturation_ = nullptr;
    ValueSlider *sldBrightness_ = nullptr;
    ValueSlider *sldContrast_ = nullptr;
    PanelTextField *edtSaturation_ = nullptr;
    PanelTextField *edtBrightness_ = nullptr;
    PanelTextField *edtContrast_ = nullptr;
    QPushButton *btnReset_ = nullptr;
    std::shared_ptr<FilterItem> oCurrentFilterItem_;
    ItemEditViewControllerDelegate *oDelegate_ = nullptr;
};

/*
 * Keeps three slider and field pairs in step with one FilterItem. An edit of either control
 * updates its partner, then reportChange converts the three slider factors to record values,
 * stores them and calls the delegate. Opening an item runs the other way, from its snapshot into
 * the controls. What gets stored is read from the sliders; the fields only feed them.
 */
#include "inspector/FilterViewController.h"

#include "timeline/model/FilterItem.h"

#include <QPushButton>

#include <algorithm>

// Layout of the panel's content (Qt coordinates of the content view, 124 high).
void FilterViewController::buildControls()
{
    const char *titles[] = {"Saturation:", "Brightness:", "Contrast:"};
    ValueSlider **sliders[] = {&sldSaturation_, &sldBrightness_, &sldContrast_};
    PanelTextField **fields[] = {&edtSaturation_, &edtBrightness_, &edtContrast_};
    for (int row = 0; row < 3; ++row) {
        // The rows start at 8, 36 and 64, so the last one ends at 86, clear of the button that
        // spans 94 to 118.
        const int y = 8 + row * 28;
        addLabel(QString::fromLatin1(titles[row]), QRect(10, y, 80, 22));
        *sliders[row] = addSlider(QRect(90, y, 120, 22), 0, 2);
        *fields[row] = addField(QRect(216, y, 54, 22));
        wirePair(*sliders[row], *fields[row]);
    }
    btnReset_ = new QPushButton(QStringLiteral("Reset"), content());
    btnReset_->setGeometry(196, 94, 74, 24);
    QObject::connect(btnReset_, &QPushButton::clicked, [this] { resetArguments(); });
}

// On false, *factor is left untouched, so the result must be tested before the value is used. A
// typed 350 reads as 3.5 and is clamped to 2.
bool FilterSliderScale::factorFromText(const QString &text, double *factor)
{
    double value = 0;
    if (FieldRules::isPercentageWithPoint(true, text) || FieldRules::isContentAllowed(text))
        value = FieldRules::percentValue(text);
    else
        return false;
    *factor = std::clamp(value, 0.0, 2.0);
    return true;
}

FilterViewController::FilterViewController() : PropertyPanel(QStringLiteral("Filter:"), 144)
{
    buildControls();
    for (QLineEdit *field : {edtSaturation_, edtBrightness_, edtContrast_})
        field->setText(QStringLiteral("100%"));
    for (ValueSlider *slider : {sldSaturation_, sldBrightness_, sldContrast_})
        slider->setDoubleValue(1);
}

void FilterViewController::wirePair(ValueSlider *slider, PanelTextField *field)
{
    slider->setAction([this, slider, field] {
        field->setText(FieldRules::percentageFromValue(slider->doubleValue(), 0));
        reportChange();
    });
    // Keeps the text from before the edit, because a rejected entry is put back from it.
    field->setDidBegin([this, field] { strTempStringValue_ = field->text(); });
    field->setDidEnd([this, slider, field] {
        double factor = 0;
        if (!FilterSliderScale::factorFromText(field->text(), &factor)) {
            field->setText(strTempStringValue_);
            return;
        }
        // Rebuilt from the clamped factor, so that field and slider agree after an out-of-range
        // entry.
        field->setText(FieldRules::percentageFromValue(factor, 0));
        slider->setDoubleValue(factor);
        reportChange();
    });
}

// A null item detaches the panel: the controls keep their values, and later changes reach the
// delegate but no record.
void FilterViewController::startEdittingFilterItem(const std::shared_ptr<FilterItem> &item)
{
    oCurrentFilterItem_ = item;
    if (!item)
        return;
    const FilterValues values = item->snapshot();
    // A stored brightness of 0 shows as 1, and a stored contrast of 2.5 as 1 + 1.5 / 3 = 1.5.
    const double factors[] = {FilterSliderScale::saturationSlider(values.dSaturation),
                              FilterSliderScale::brightnessSlider(values.dBrightness),
                              FilterSliderScale::contrastSlider(values.dContrast)};
    ValueSlider *sliders[] = {sldSaturation_, sldBrightness_, sldContrast_};
    QLineEdit *fields[] = {edtSaturation_, edtBrightness_, edtContrast_};
    for (int i = 0; i < 3; ++i) {
        sliders[i]->setDoubleValue(factors[i]);
        fields[i]->setText(FieldRules::percentageFromValue(sliders[i]->doubleValue(), 0));
    }
}

void FilterViewController::resetArguments()
{
    for (ValueSlider *slider : {sldSaturation_, sldBrightness_, sldContrast_})
        slider->setDoubleValue(1);
    for (QLineEdit *field : {edtSaturation_, edtBrightness_, edtContrast_})
        field->setText(QStringLiteral("100%"));
    // Reported once, after all the controls are back at neutral, so the record gets the three
    // values together.
    reportChange();
}

void FilterViewController::getValueFromInterface()
{
    if (!oCurrentFilterItem_)
        return;
    oCurrentFilterItem_->setDSaturation(FilterSliderScale::saturationRecord(sldSaturation_->doubleValue()));
    oCurrentFilterItem_->setDBrightness(FilterSliderScale::brightnessRecord(sldBrightness_->doubleValue()));
    oCurrentFilterItem_->setDContrast(FilterSliderScale::contrastRecord(sldContrast_->doubleValue()));
}

void FilterViewController::endEditting()
{
    if (!oCurrentFilterItem_)
        return;
    // Must come before the release below, since without an item nothing is written.
    getValueFromInterface();
    oCurrentFilterItem_.reset();
}

void FilterViewController::reportChange()
{
    getValueFromInterface();
    if (oDelegate_)
        oDelegate_->filterDidChange();
}

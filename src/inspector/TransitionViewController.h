// The transition panel: the template (picker), length and use of the transition into a slot.
// "Apply to All" gives every transition of the project this length, after the user confirms,
// through the host's delegate, which owns the project.
#pragma once

#include "inspector/ItemEditViewControllerDelegate.h"
#include "inspector/PropertyPanel.h"

#include <memory>

class QCheckBox;
class QPushButton;
class TransitionItem;

class TransitionViewController : public PropertyPanel {
public:
    static inline const QString kApplyToAllQuestion =
        QStringLiteral("Do you want to apply the duration to all transitions?");

    TransitionViewController();

    void setODelegate(ItemEditViewControllerDelegate *delegate) { oDelegate_ = delegate; }
    void startEdittingTransitionItem(const std::shared_ptr<TransitionItem> &item);
    void endEditting() override;
    // Ends an edit of the duration field, asks, and on "OK" has the delegate give every
    // transition the slider's length.
    void applyToAll();

    ValueSlider *sldDuration() const { return sldDuration_; }
    PanelTextField *edtDuration() const { return edtDuration_; }
    QCheckBox *btnUsingTransition() const { return btnUsingTransition_; }
    QPushButton *btnApplyToAll() const { return btnApplyToAll_; }

private:
    void buildControls();
    void getValueFromInterface();

    ValueSlider *sldDuration_ = nullptr;
    PanelTextField *edtDuration_ = nullptr;
    QCheckBox *btnUsingTransition_ = nullptr;
    QPushButton *btnApplyToAll_ = nullptr;
    std::shared_ptr<TransitionItem> oCurrentTransitionItem_;
    ItemEditViewControllerDelegate *oDelegate_ = nullptr;
};

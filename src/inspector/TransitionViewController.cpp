/*
 * Shows one transition record and collects edits to it. A new template name goes to the delegate
 * at once, while the duration and the use flag stay in the controls until endEditting writes them
 * into the record. The slider holds the duration that counts; the text field mirrors it and feeds
 * typed values back.
 */
#include "inspector/TransitionViewController.h"

#include "platform/ui/AlertService.h"
#include "timeline/model/TransitionItem.h"

#include <QCheckBox>
#include <QPushButton>

// Layout of the panel's content (Qt coordinates of the content view, 156 high).
void TransitionViewController::buildControls()
{
    addPicker(3, QRect(10, 4, 260, 75), [this](const QString &name) {
        if (oDelegate_)
            oDelegate_->updateTransitionName(name);
    });
    addLabel(QStringLiteral("Duration:"), QRect(10, 86, 80, 22));
    sldDuration_ = addSlider(QRect(90, 86, 120, 22), 0.5, 5);
    edtDuration_ = addField(QRect(216, 86, 54, 22));
    btnUsingTransition_ = new QCheckBox(QStringLiteral("Use transition"), content());
    btnUsingTransition_->setGeometry(10, 118, 130, 22);
    btnApplyToAll_ = new QPushButton(QStringLiteral("Apply to All"), content());
    btnApplyToAll_->setGeometry(170, 116, 100, 26);
}

TransitionViewController::TransitionViewController() : PropertyPanel(QStringLiteral("Transition:"), 176)
{
    // The controls must exist before the wiring below uses their pointers.
    buildControls();
    sldDuration_->setAction([this] { showSeconds(edtDuration_, sldDuration_->doubleValue()); });
    wireSecondsField(edtDuration_, sldDuration_);
    QObject::connect(btnApplyToAll_, &QPushButton::clicked, [this] { applyToAll(); });
}

// Replaces the current record without committing it, so endEditting has to run first if the
// earlier item's duration and flag are to be kept. A null item leaves the controls untouched.
void TransitionViewController::startEdittingTransitionItem(const std::shared_ptr<TransitionItem> &item)
{
    oCurrentTransitionItem_ = item;
    if (!item)
        return;
    const TransitionValues values = item->snapshot();
    vCtrlSinglePreviewController()->updateWithTitle(values.strTransitionName);
    sldDuration_->setDoubleValue(values.dDuration);
    showSeconds(edtDuration_, values.dDuration);
    btnUsingTransition_->setChecked(values.bBeUsed);
}

// Needs a current record; endEditting checks for one before calling. The template name is not
// written here because the picker reports it separately.
void TransitionViewController::getValueFromInterface()
{
    oCurrentTransitionItem_->setDDuration(sldDuration_->doubleValue());
    oCurrentTransitionItem_->setBBeUsed(btnUsingTransition_->isChecked());
}

void TransitionViewController::endEditting()
{
    if (!oCurrentTransitionItem_)
        return;
    getValueFromInterface();
    oCurrentTransitionItem_.reset();
}

void TransitionViewController::applyToAll()
{
    // A field still being edited applies its rule first, so the slider holds what was typed.
    edtDuration_->finishEditing();
    kv::AlertRequest alert;
    alert.messageText = kApplyToAllQuestion;
    alert.defaultButton = QStringLiteral("OK");
    alert.alternateButton = QStringLiteral("Cancel");
    // Any answer but the default button stops here, with no transition changed.
    if (kv::AlertService::current()->runModal(alert, view()) != kv::AlertDefaultReturn)
        return;
    // Passes the slider's value rather than the record's, which may still hold the length from
    // before this edit.
    if (oDelegate_)
        oDelegate_->transitionDurationApplyToAll(sldDuration_->doubleValue());
}

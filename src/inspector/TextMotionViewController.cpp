/*
 * Keeps three things in step: the pop-up's selected entry, iMotionIndex_, and the motion item
 * being edited. Starting an edit picks the entry from the item's motion name and then shows its
 * timing. A choice by the user goes out through the delegate as a name and is not written to the
 * item here.
 */
#include "inspector/TextMotionViewController.h"

#include "timeline/model/PhotoLineItem.h"

#include <QComboBox>

TextMotionViewController::TextMotionViewController() : MotionTimingPanel(QStringLiteral("Motion:"), 180, 40)
{
    // Layout of the content above the timing rows (Qt coordinates of the content view).
    addLabel(QStringLiteral("Type:"), QRect(10, 8, 60, 22));
    ppBtnMotionType_ = new QComboBox(content());
    ppBtnMotionType_->setGeometry(90, 8, 180, 24);
    ppBtnMotionType_->addItems({kUpToDown, kDownToUp});
    // The activated signal comes from user choices, not from setCurrentIndex, so filling the panel
    // in code reports no choice.
    QObject::connect(ppBtnMotionType_, qOverload<int>(&QComboBox::activated),
                     [this](int index) { motionTypeChosen(index); });
}

void TextMotionViewController::switchTextMotionCustom()
{
    // Looking first keeps repeated calls from adding a second entry. After the two fixed entries,
    // the new one lands at index 2, the value stored below.
    if (ppBtnMotionType_->findText(kCustom) < 0)
        ppBtnMotionType_->addItem(kCustom);
    ppBtnMotionType_->setCurrentIndex(ppBtnMotionType_->findText(kCustom));
    iMotionIndex_ = 2;
}

void TextMotionViewController::startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem> &item)
{
    oCurrentPhotoLineItem_ = item;
    oCurrentMotionItem_ = item ? item->oMotionItem() : nullptr;
    if (!oCurrentMotionItem_)
        return;
    const QString name = oCurrentMotionItem_->strMotionName();
    if (name == kUpToDown || name == kDownToUp) {
        iMotionIndex_ = name == kUpToDown ? 0 : 1;
        ppBtnMotionType_->setCurrentIndex(int(iMotionIndex_));
    } else {
        switchTextMotionCustom();
    }
    showTiming(oCurrentMotionItem_);
}

void TextMotionViewController::endEditting()
{
    MotionTimingPanel::endEditting();
    oCurrentPhotoLineItem_.reset();
}

void TextMotionViewController::becomeCustomMotion()
{
    if (oCurrentMotionItem_)
        oCurrentMotionItem_->makeMotionCustom();
    switchTextMotionCustom();
}

void TextMotionViewController::motionTypeChosen(int index)
{
    // Choosing the entry that is already current tells the delegate nothing.
    if (index < 0 || index == iMotionIndex_)
        return;
    ppBtnMotionType_->setCurrentIndex(index);
    const QString title = ppBtnMotionType_->itemText(index);
    iMotionIndex_ = index;
    const int custom = ppBtnMotionType_->findText(kCustom);
    // The custom entry sits after the fixed ones, so removing it leaves indexes 0 and 1 as they
    // were.
    if (index != 2 && custom >= 0)
        ppBtnMotionType_->removeItem(custom);
    if (oDelegate_)
        oDelegate_->updateTextMotionName(title);
}

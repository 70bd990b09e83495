// The text slide motion panel: which of the two scrolling motions ("UpToDown", "DownToUp") a
// text slide uses, with a third entry "Custom" only while the motion is one made in the motion
// and crop editor, and the motion's timing.
#pragma once

#include "inspector/ItemEditViewControllerDelegate.h"
#include "inspector/MotionTimingPanel.h"

class PhotoLineItem;
class QComboBox;

class TextMotionViewController : public MotionTimingPanel {
public:
    static inline const QString kUpToDown = QStringLiteral("UpToDown");
    static inline const QString kDownToUp = QStringLiteral("DownToUp");
    static inline const QString kCustom = QStringLiteral("Custom");

    TextMotionViewController();

    void setODelegate(ItemEditViewControllerDelegate *delegate) { oDelegate_ = delegate; }
    void startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem> &item);
    void endEditting() override;
    void becomeCustomMotion();
    // The user chose pop-up item `index`.
    void motionTypeChosen(int index);

    QComboBox *ppBtnMotionType() const { return ppBtnMotionType_; }
    qint64 iMotionIndex() const { return iMotionIndex_; }

private:
    void switchTextMotionCustom();

    QComboBox *ppBtnMotionType_ = nullptr;
    qint64 iMotionIndex_ = 0;
    std::shared_ptr<PhotoLineItem> oCurrentPhotoLineItem_;
    ItemEditViewControllerDelegate *oDelegate_ = nullptr;
};

/*
 * Ties the shared timing controls to the motion of one photo or video clip and passes picked
 * template names to the delegate. Starting an edit classifies the clip, and that kind then decides
 * how late its motion may end.
 */
#include "inspector/PhotoMotionViewController.h"

#include "timeline/model/PhotoLineItem.h"

#include <algorithm>

PhotoMotionViewController::PhotoMotionViewController() : MotionTimingPanel(QStringLiteral("Motion:"), 176, 84)
{
    addPicker(1, QRect(10, 4, 260, 75), [this](const QString &name) {
        if (oDelegate_)
            oDelegate_->updatePhotoMotionName(name);
    });
}

double PhotoMotionViewController::motionEndLimit(double duration) const
{
    // A duration of 8 seconds allows a motion end of 5 for a video and 8 for the other kinds.
    return kind_ == Kind::Video ? std::min(duration, kVideoMotionEndLimit) : duration;
}

void PhotoMotionViewController::startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem> &item)
{
    oCurrentPhotoLineItem_ = item;
    oCurrentMotionItem_ = item ? item->oMotionItem() : nullptr;
    if (!oCurrentMotionItem_)
        return;
    const QString kind = item->className();
    // Set before showTiming(), which calls back into motionEndLimit() and reads it there. Clips of
    // other kinds keep the motion-end maximum the slider already had.
    kind_ = kind == QLatin1String("PhotoLineItemImage")   ? Kind::Photo
            : kind == QLatin1String("PhotoLineItemVideo") ? Kind::Video
                                                          : Kind::Other;
    showTiming(oCurrentMotionItem_, kind_ != Kind::Other);
    vCtrlSinglePreviewController()->updateWithTitle(oCurrentMotionItem_->strMotionName());
}

void PhotoMotionViewController::endEditting()
{
    MotionTimingPanel::endEditting();
    oCurrentPhotoLineItem_.reset();
}

void PhotoMotionViewController::becomeCustomMotion()
{
    if (oCurrentMotionItem_)
        oCurrentMotionItem_->makeMotionCustom();
    vCtrlSinglePreviewController()->updateWithTitle(SinglePreviewMenu::kCustomName);
}

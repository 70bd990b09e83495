// The motion panel of a photo or video clip: the motion template (picker) and the timing of
// the item's MotionItem. A clip's motion ends at most 5 s in; a photo's at its duration.
#pragma once

#include "inspector/ItemEditViewControllerDelegate.h"
#include "inspector/MotionTimingPanel.h"

class PhotoLineItem;

class PhotoMotionViewController : public MotionTimingPanel {
public:
    static constexpr double kVideoMotionEndLimit = 5;

    PhotoMotionViewController();

    void setODelegate(ItemEditViewControllerDelegate *delegate) { oDelegate_ = delegate; }
    void startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem> &item);
    void endEditting() override;
    // The motion and crop editor made the motion the item's own.
    void becomeCustomMotion();

    const std::shared_ptr<PhotoLineItem> &oCurrentPhotoLineItem() const { return oCurrentPhotoLineItem_; }

protected:
    double motionEndLimit(double duration) const override;

private:
    enum class Kind { Photo, Video, Other };
    Kind kind_ = Kind::Other;
    std::shared_ptr<PhotoLineItem> oCurrentPhotoLineItem_;
    ItemEditViewControllerDelegate *oDelegate_ = nullptr;
};

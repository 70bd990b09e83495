/*
 * Loads a slideshow record into the controls when an edit starts and writes the slider's duration
 * back when it ends, with oCurrentSlideshowItem_ telling whether an edit is open; a picked
 * template name skips that round trip and goes straight to the delegate.
 */
#include "inspector/SlideshowViewController.h"

#include "timeline/model/SlideshowItem.h"

SlideshowViewController::SlideshowViewController() : PropertyPanel(QStringLiteral("Slideshow:"), 176)
{
    // Layout of the content (Qt coordinates of the content view, 156 high).
    addPicker(0, QRect(10, 4, 260, 75), [this](const QString &name) {
        if (oDelegate_)
            oDelegate_->updateSlideshowName(name);
    });
    addLabel(QStringLiteral("Photo duration:"), QRect(10, 88, 260, 18));
    sldDuration_ = addSlider(QRect(10, 110, 200, 22), kDurationMinimum, 20);
    edtDuration_ = addField(QRect(216, 110, 54, 22));

    sldDuration_->setAction([this] { showSeconds(edtDuration_, sldDuration_->doubleValue()); });
    wireSecondsField(edtDuration_, sldDuration_);
}

// Starting on another record without calling endEditting first drops the duration set for the
// previous one.
void SlideshowViewController::startEdittingSlideshowItem(const std::shared_ptr<SlideshowItem> &item)
{
    oCurrentSlideshowItem_ = item;
    if (!item)
        return;
    const SlideshowValues values = item->snapshot();
    // The maximum differs per record, so it goes in before the value, which is then set against
    // this record's range and not the last one's.
    sldDuration_->setMaxValue(values.dMaxDuration);
    sldDuration_->setDoubleValue(values.dDuration);
    showSeconds(edtDuration_, values.dDuration);
    vCtrlSinglePreviewController()->updateWithTitle(values.strSlideshowName);
}

void SlideshowViewController::endEditting()
{
    if (!oCurrentSlideshowItem_)
        return;
    oCurrentSlideshowItem_->setDDuration(sldDuration_->doubleValue());
    oCurrentSlideshowItem_.reset();
}

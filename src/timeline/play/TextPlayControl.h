// The picture of the text track at a timeline time: the title under the time, which the main
// window lays over the photo track's picture. Set-ups and pictures run under the lock
// "playDataInitForText"; asked on the main thread for preview frames and on the frame thread
// for export frames.
#pragma once

#include "platform/picture/Picture.h"
#include "timeline/model/TextLineItem.h"
#include "timeline/play/TextTrackSource.h"
#include "timeline/render/TextRenderController.h"

#include <memory>

class TextPlayControl
{
public:
    // The title controller takes the template library published in g_renderController.
    TextPlayControl();

    void setTextTimeLineViewController(const std::shared_ptr<TextTrackSource> &track);
    std::shared_ptr<TextTrackSource> textTimeLineViewController() const;
    // The title's picture at timeline time `time`, or null when no title lies there.
    kv::Picture getImageForTextAtTime(float time);
    // Forgets the current clip, so the next picture sets the title up afresh.
    void clearPlay();
    // Sets the title renderer up for the record at the output size.
    void setPlayPhotoData(const std::shared_ptr<TextLineItem> &item);
    // The current title's picture at `time` seconds into it.
    kv::Picture getImageForTime(float time);

    TextRenderController &textRenderController() { return textRenderController_; }

private:
    TextRenderController textRenderController_;
    std::shared_ptr<TextTrackSource> textTimeLineViewController_;
    std::shared_ptr<TextTrackClip> textViewItem_;
};

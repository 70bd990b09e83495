/*
 * Finds the title clip under a timeline time and draws it at the time elapsed since the clip's
 * start. The renderer is set up only when the clip differs from the last one drawn, so consecutive
 * frames of one title share a set-up. The lock is recursive because the picture request holds it
 * while calling steps that take it again.
 */
#include "timeline/play/TextPlayControl.h"

#include "timeline/model/ProjectGlobals.h"
#include "timeline/play/PlayControlLocks.h"

namespace {

std::recursive_mutex &textLock()
{
    static std::recursive_mutex &lock = playDataLock(kPlayDataInitForText);
    return lock;
}

} // namespace

TextPlayControl::TextPlayControl()
{
    textRenderController_.setORenderController(g_renderController.get());
}

void TextPlayControl::setTextTimeLineViewController(const std::shared_ptr<TextTrackSource> &track)
{
    std::lock_guard<std::recursive_mutex> lock(textLock());
    textTimeLineViewController_ = track;
}

std::shared_ptr<TextTrackSource> TextPlayControl::textTimeLineViewController() const
{
    std::lock_guard<std::recursive_mutex> lock(textLock());
    return textTimeLineViewController_;
}

kv::Picture TextPlayControl::getImageForTextAtTime(float time)
{
    const std::shared_ptr<TextTrackSource> track = textTimeLineViewController();
    if (!track)
        return kv::Picture();
    const std::shared_ptr<TextTrackClip> clip = track->getTextItemForAtTime(time);
    if (!clip)
        return kv::Picture();
    // Held from the clip comparison to the snapshot, so another thread cannot set the renderer up
    // for a different title in between.
    std::lock_guard<std::recursive_mutex> lock(textLock());
    if (clip != textViewItem_) {
        textViewItem_ = clip;
        setPlayPhotoData(clip->textLineItem());
    }
    // A clip starting at 4 s, asked for 5.5 s, is drawn at 1.5.
    return getImageForTime(time - clip->startTime_());
}

void TextPlayControl::clearPlay()
{
    std::lock_guard<std::recursive_mutex> lock(textLock());
    textViewItem_.reset();
}

void TextPlayControl::setPlayPhotoData(const std::shared_ptr<TextLineItem> &item)
{
    std::lock_guard<std::recursive_mutex> lock(textLock());
    textRenderController_.setupWith(item, g_exportSize.get(), 0);
}

kv::Picture TextPlayControl::getImageForTime(float time)
{
    std::lock_guard<std::recursive_mutex> lock(textLock());
    return textRenderController_.snapshotImageAtTime(time);
}

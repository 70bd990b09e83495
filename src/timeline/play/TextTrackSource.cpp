/*
 * Keeps title clips with their time ranges and finds the one covering a given time. Moving either
 * end of a clip also updates its item's render duration, and a lookup scans a copy of the list, so
 * the list lock is held only for the copy.
 */
#include "timeline/play/TextTrackSource.h"

std::shared_ptr<TextTrackClip> TextTrackClip::withItem(const std::shared_ptr<TextLineItem> &item, float start, float end)
{
    auto clip = std::make_shared<TextTrackClip>();
    clip->item_ = item;
    clip->start_.store(start);
    clip->end_.store(end);
    if (item)
        item->setRenderDuration(double(end) - double(start));
    return clip;
}

void TextTrackClip::setStartTime_(float start)
{
    start_.store(start);
    if (item_)
        item_->setRenderDuration(double(end_.load()) - double(start));
}

void TextTrackClip::setEndTime_(float end)
{
    end_.store(end);
    if (item_)
        item_->setRenderDuration(double(end) - double(start_.load()));
}

void TextTrackRecords::setClips(const QList<std::shared_ptr<TextTrackClip>> &clips)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clips_ = clips;
}

QList<std::shared_ptr<TextTrackClip>> TextTrackRecords::clips() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return clips_;
}

std::shared_ptr<TextTrackClip> TextTrackRecords::getTextItemForAtTime(float time)
{
    for (const auto &clip : clips()) {
        if (!clip)
            continue;
        // Relies on clips sorted by start time. With clips 1–3 and 5–8, time 4 stops at the second
        // and gives null, while time 3 still gives the first.
        if (clip->startTime_() > time)
            return nullptr;
        if (time <= clip->endTime_())
            return clip;
    }
    return nullptr;
}

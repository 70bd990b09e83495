/*
 * Swaps and copies the clip list under one lock, so a reader gets one whole list.
 */
#include "timeline/play/AudioTrackSource.h"

void AudioTrackRecords::setMusicItems(const QList<AudioTrackClip> &items)
{
    std::lock_guard<std::mutex> lock(mutex_);
    items_ = items;
}

QList<AudioTrackClip> AudioTrackRecords::aryMusicItems() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
}

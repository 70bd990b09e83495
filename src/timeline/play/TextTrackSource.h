// What the title player needs of the text track: the text clip under a timeline time. The
// timeline editor's text track answers it; TextTrackRecords answers it from a list of clips.
// Asked from the main thread (preview) and from the frame thread (export), so an
// implementation must answer from any thread; clips are handed out shared.
#pragma once

#include "timeline/model/TextLineItem.h"

#include <QList>

#include <atomic>
#include <memory>
#include <mutex>

// One clip of the text track: its title record and its span on the timeline (seconds).
class TextTrackClip
{
public:
    static std::shared_ptr<TextTrackClip> withItem(const std::shared_ptr<TextLineItem> &item, float start, float end);

    const std::shared_ptr<TextLineItem> &textLineItem() const { return item_; }
    float startTime_() const { return start_.load(); }
    float endTime_() const { return end_.load(); }
    // Moves the clip; the title's duration follows (end - start), as the text track does.
    void setStartTime_(float start);
    void setEndTime_(float end);

private:
    std::shared_ptr<TextLineItem> item_;
    std::atomic<float> start_{0};
    std::atomic<float> end_{0};
};

class TextTrackSource
{
public:
    virtual ~TextTrackSource() = default;
    // The first clip, in track order, with start <= time <= end; the search ends with null at
    // the first clip that starts after the time.
    virtual std::shared_ptr<TextTrackClip> getTextItemForAtTime(float time) = 0;
};

// A text track kept as a list of clips in timeline order; replaced whole, read under a lock.
class TextTrackRecords : public TextTrackSource
{
public:
    void setClips(const QList<std::shared_ptr<TextTrackClip>> &clips);
    QList<std::shared_ptr<TextTrackClip>> clips() const;
    std::shared_ptr<TextTrackClip> getTextItemForAtTime(float time) override;

private:
    mutable std::mutex mutex_;
    QList<std::shared_ptr<TextTrackClip>> clips_;
};

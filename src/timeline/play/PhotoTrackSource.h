// What the timeline player needs of the photo track: the slot under a timeline time, the time
// inside that slot and the slot before a slot. The timeline editor's photo track answers it;
// PhotoTrackRecords answers it from a list of slots (tests, tools, and any track that keeps
// its slots as records).
//
// The player asks from the main thread and from the frame thread, while the editor changes
// the track on the main thread; an implementation must answer from any thread. Slots are
// handed out shared, so a slot deleted from the track while a frame renders stays alive until
// the frame is done.
#pragma once

#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/SlideLineItem.h"

#include <QList>

#include <memory>
#include <mutex>

// One slot of the photo track: a single photo or clip, or a multi-photo slideshow. Its model
// is fixed when the slot is made (the records inside it change through their own setters).
class PhotoTemplateSlot
{
public:
    static std::shared_ptr<PhotoTemplateSlot> singlePhoto(const std::shared_ptr<PhotoLineItem> &item);
    static std::shared_ptr<PhotoTemplateSlot> slideshow(const std::shared_ptr<SlideLineItem> &item);

    // YES for a single-photo slot, NO for a slideshow slot (isSinglePhotoTemplate_).
    bool isSinglePhotoTemplate() const { return single_; }
    // The slot's model (playData_): its PhotoLineItem, or its SlideLineItem; null when the
    // slot holds no photo.
    const std::shared_ptr<PhotoLineItem> &photoPlayData() const { return photo_; }
    const std::shared_ptr<SlideLineItem> &slidePlayData() const { return slide_; }
    bool hasPlayData() const { return single_ ? photo_ != nullptr : slide_ != nullptr; }
    // The slot's share of the timeline (seconds); 0 without a model.
    double renderDuration() const;

private:
    bool single_ = true;
    std::shared_ptr<PhotoLineItem> photo_;
    std::shared_ptr<SlideLineItem> slide_;
};

class PhotoTrackSource
{
public:
    virtual ~PhotoTrackSource() = default;
    // The first slot, in track order, whose duration is at least the time left after the
    // slots before it; null past the end or for an empty track.
    virtual std::shared_ptr<PhotoTemplateSlot> getPhotoTemplateForTime(float time) = 0;
    // The time inside the slot that getPhotoTemplateForTime finds; 0 past the end.
    virtual float getTimeForTemplateTime(float time) = 0;
    // The slot before `slot`; null for the first slot or a slot not in the track.
    virtual std::shared_ptr<PhotoTemplateSlot> getPreTemplateItemForItem(const std::shared_ptr<PhotoTemplateSlot> &slot) = 0;
};

// A photo track kept as a list of slots; the list is replaced whole and read under a lock.
class PhotoTrackRecords : public PhotoTrackSource
{
public:
    void setSlots(const QList<std::shared_ptr<PhotoTemplateSlot>> &slots);
    QList<std::shared_ptr<PhotoTemplateSlot>> slots() const;
    // The sum of the slots' durations.
    double totalDuration() const;

    std::shared_ptr<PhotoTemplateSlot> getPhotoTemplateForTime(float time) override;
    float getTimeForTemplateTime(float time) override;
    std::shared_ptr<PhotoTemplateSlot> getPreTemplateItemForItem(const std::shared_ptr<PhotoTemplateSlot> &slot) override;

private:
    // The slot under `time` and the time inside it.
    std::shared_ptr<PhotoTemplateSlot> find(float time, float *local) const;

    mutable std::mutex mutex_;
    QList<std::shared_ptr<PhotoTemplateSlot>> slots_;
};

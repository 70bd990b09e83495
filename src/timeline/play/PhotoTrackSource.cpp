/*
 * Makes photo slots of either kind and looks them up by timeline time in a list kept under a lock.
 * Lookups work on a copy taken by slots(), so the lock is not held while slot durations are read
 * and a new list can be set meanwhile.
 */
#include "timeline/play/PhotoTrackSource.h"

std::shared_ptr<PhotoTemplateSlot> PhotoTemplateSlot::singlePhoto(const std::shared_ptr<PhotoLineItem> &item)
{
    auto slot = std::make_shared<PhotoTemplateSlot>();
    slot->single_ = true;
    slot->photo_ = item;
    return slot;
}

std::shared_ptr<PhotoTemplateSlot> PhotoTemplateSlot::slideshow(const std::shared_ptr<SlideLineItem> &item)
{
    auto slot = std::make_shared<PhotoTemplateSlot>();
    slot->single_ = false;
    slot->slide_ = item;
    return slot;
}

double PhotoTemplateSlot::renderDuration() const
{
    if (single_)
        return photo_ ? photo_->renderDuration() : 0.0;
    return slide_ ? slide_->renderDuration() : 0.0;
}

void PhotoTrackRecords::setSlots(const QList<std::shared_ptr<PhotoTemplateSlot>> &slots)
{
    std::lock_guard<std::mutex> lock(mutex_);
    slots_ = slots;
}

QList<std::shared_ptr<PhotoTemplateSlot>> PhotoTrackRecords::slots() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_;
}

double PhotoTrackRecords::totalDuration() const
{
    double total = 0;
    for (const auto &slot : slots())
        if (slot)
            total += slot->renderDuration();
    return total;
}

std::shared_ptr<PhotoTemplateSlot> PhotoTrackRecords::find(float time, float *local) const
{
    const QList<std::shared_ptr<PhotoTemplateSlot>> list = slots();
    float left = time;
    for (const auto &slot : list) {
        if (!slot)
            continue;
        const float duration = float(slot->renderDuration());
        // A slot includes its own end. With slots of 3 s and 2 s, time 3.0 gives the first with
        // local 3.0, 3.5 gives the second with local 0.5, and 5.5 runs past both and gives null
        // with local 0.
        if (duration >= left) {
            *local = left;
            return slot;
        }
        left -= duration;
    }
    *local = 0;
    return nullptr;
}

std::shared_ptr<PhotoTemplateSlot> PhotoTrackRecords::getPhotoTemplateForTime(float time)
{
    float local = 0;
    return find(time, &local);
}

float PhotoTrackRecords::getTimeForTemplateTime(float time)
{
    float local = 0;
    find(time, &local);
    return local;
}

std::shared_ptr<PhotoTemplateSlot> PhotoTrackRecords::getPreTemplateItemForItem(const std::shared_ptr<PhotoTemplateSlot> &slot)
{
    const QList<std::shared_ptr<PhotoTemplateSlot>> list = slots();
    const qsizetype index = list.indexOf(slot);
    // indexOf gives -1 for a slot not in the list, so this one test covers that case and the first
    // slot.
    return index > 0 ? list.at(index - 1) : nullptr;
}

/*
 * Walks the transition records of a project and sets one length on each, counting those that
 * really changed. The overload for track slots only sorts them into a ProjectSlots and passes that
 * on, so checking and counting happen in one place.
 */
#include "inspector/TransitionDurationBroadcast.h"

#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/SlideLineItem.h"
#include "timeline/play/PhotoTrackSource.h"

#include <cmath>

namespace {

int setLength(const std::shared_ptr<TransitionItem> &transition, double seconds)
{
    // Records that already have the length count as 0: lengths 1, 2 and 2 set to 2 add up to 1.
    if (!transition || transition->dDuration() == seconds)
        return 0;
    transition->setDDuration(seconds);
    return 1;
}

} // namespace

int applyTransitionDurationToAll(const ProjectSlots &slots, double seconds)
{
    // NaN equals nothing, so without this check it would be written into every record. Zero is
    // accepted.
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    int changed = 0;
    for (const auto &item : slots.photoItems)
        if (item)
            changed += setLength(item->oTransitionItem(), seconds);
    for (const auto &slot : slots.slideItems) {
        if (!slot)
            continue;
        changed += setLength(slot->oTransitionItem(), seconds);
        for (const auto &inner : slot->mtAryPhotoLineItems())
            if (inner)
                changed += setLength(inner->oTransitionItem(), seconds);
    }
    return changed;
}

int applyTransitionDurationToAll(const QList<std::shared_ptr<PhotoTemplateSlot>> &slots, double seconds)
{
    ProjectSlots records;
    for (const auto &slot : slots) {
        if (!slot)
            continue;
        // Splitting loses the order between the two kinds, which does not matter as all get the
        // same length.
        if (slot->isSinglePhotoTemplate())
            records.photoItems.append(slot->photoPlayData());
        else
            records.slideItems.append(slot->slidePlayData());
    }
    return applyTransitionDurationToAll(records, seconds);
}

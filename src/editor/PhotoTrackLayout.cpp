/*
 * Computes positions and ranges for the photo track from plain numbers, with no state kept between
 * calls. placeItems and itemWidthForDuration size the content of a slot, and placeSlots lines up
 * slots of given widths. The pointer functions work on the finished SlotGeometry values.
 * mergeOutline and mergeRange walk the slots by the same rules, one for drawing and one for the
 * edit, so a change to one walk has to be made in the other.
 */
#include "editor/PhotoTrackLayout.h"

#include <algorithm>
#include <cmath>

namespace PhotoTrackLayout {

// Two slots 100.5 wide without transitions land at 4 and 114: the first ends at 104.5, cut to 104,
// plus 10. If the second has a transition, its box stands at 107 and its slot at 107 + 28 + 3 =
// 138.
QList<SlotPlace> placeSlots(const QList<SlotInput> &slots)
{
    QList<SlotPlace> places;
    int x = kFirstX;
    for (int i = 0; i < int(slots.size()); ++i) {
        const SlotInput &slot = slots.at(i);
        SlotPlace place;
        if (slot.containsTransition) {
            if (i > 0)
                x += kGapTransition;
            place.boxX = x;
            x = int(std::trunc(float(x) + slot.boxWidth + kGapTransition));
        } else if (i > 0) {
            x += kGapNoTransition;
        }
        place.slotX = x;
        x = int(std::trunc(float(x) + slot.width));
        places.append(place);
    }
    return places;
}

ItemRow placeItems(const QList<float> &widths, bool singlePhoto)
{
    ItemRow row;
    if (widths.isEmpty())
        return row;
    // Two 70-wide views in a slideshow slot stand at 4 and 76 and make it 150 wide; one such view
    // in a single-photo slot stands at 2 and makes it 74 wide.
    const float gap = singlePhoto ? 0 : 2;
    float x = gap + 2;
    for (float width : widths) {
        row.xs.append(x);
        x = std::trunc(x + width + gap);
    }
    row.slotWidth = x + 2;
    return row;
}

float itemWidthForDuration(bool isVideo, float duration, float zoom, int *cells)
{
    if (isVideo)
        return 80.0f * zoom;
    // Computed in double from the float duration, as the count has always been.
    const int count = int(std::trunc((double(duration) - 0.1) / 3.0 + 1.0));
    if (cells)
        *cells = count;
    return 70.0f * zoom * float(count);
}

int insertIndexForX(const QList<SlotGeometry> &slots, float x)
{
    for (int i = 0; i < int(slots.size()); ++i) {
        const SlotGeometry &slot = slots.at(i);
        const float left = slot.leftWithBox(), right = slot.right();
        if (left + (right - left) / 2 >= x)
            return i;
    }
    return int(slots.size());
}

float insertMarkerX(const QList<SlotGeometry> &slots, int n, int *lowered)
{
    float x = 2;
    const int count = int(slots.size());
    if (n >= 1 && count > 0) {
        n = std::min(n, count);
        const SlotGeometry &previous = slots.at(n - 1);
        float gap = 0;
        // 5 is half the gap before a slot without transition; 14 past the edge falls inside the
        // box, which starts 3 past it.
        if (n < count)
            gap = slots.at(n).containsTransition ? 14 : 5;
        x = previous.right() + gap;
    }
    if (lowered)
        *lowered = n;
    return x;
}

Outline mergeOutline(const QList<SlotGeometry> &slots, const QList<bool> &singlePhoto, int start, int end)
{
    Outline outline;
    // The shorter list sets the limit, so both can be read at the same index.
    const int count = int(std::min(slots.size(), singlePhoto.size()));
    if (start < 0 || end < 0 || start >= count)
        return outline;
    end = std::min(end, count - 1);
    const int step = end >= start ? 1 : -1;
    for (int i = start;; i += step) {
        const SlotGeometry &slot = slots.at(i);
        if (i == start) {
            outline.left = slot.x;
            outline.right = slot.right();
            if (!singlePhoto.at(i))
                break;
        } else {
            if (!singlePhoto.at(i))
                break;
            if (step > 0)
                outline.right = slot.right();
            else
                outline.left = slot.x;
        }
        if (i == end)
            break;
    }
    return outline;
}

MergeRange mergeRange(const QList<bool> &singlePhoto, int start, int end)
{
    MergeRange range;
    const int count = int(singlePhoto.size());
    if (start < 0 || end < 0 || start >= count)
        return range;
    end = std::min(end, count - 1);
    const int step = end >= start ? 1 : -1;
    // One step before the start means that no single-photo slot has been taken yet; it stays so
    // when the start is itself a slideshow slot, and first and last then keep their empty
    // defaults.
    int reached = start - step;
    for (int i = start;; i += step) {
        if (!singlePhoto.at(i)) {
            range.slideshow = i;
            break;
        }
        reached = i;
        if (i == end)
            break;
    }
    if (reached != start - step) {
        range.first = std::min(start, reached);
        range.last = std::max(start, reached);
    }
    return range;
}

int moveTarget(const QList<int> &sortedIndices, int insertIndex)
{
    // Moving slots 1 and 3 to insert index 4 gives 2, since both leave from below it. A moved slot
    // at the insert index itself does not count.
    int target = insertIndex;
    for (int index : sortedIndices)
        if (index < insertIndex)
            --target;
    return target;
}

} // namespace PhotoTrackLayout

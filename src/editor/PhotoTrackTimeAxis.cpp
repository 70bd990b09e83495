/*
 * Converts between seconds and pixels on two levels. PhotoTrackTimeAxis walks the slots in order,
 * adding up slideDuration, until it finds the slot that holds the time or pixel; SlotGeometry then
 * maps the remainder across the transition box and the slot's items. The sums are made afresh on
 * each call, so the cost grows with the number of slots.
 */
#include "editor/PhotoTrackTimeAxis.h"

#include <algorithm>
#include <cmath>

namespace {

// a / b held to 0…1; 0 when b is not above 0 (a zero-width box or slot).
float fractionIn(float a, float b)
{
    if (!(b > 0))
        return 0;
    return std::clamp(a / b, 0.0f, 1.0f);
}

} // namespace

float SlotGeometry::segment(int index) const
{
    const int n = int(items.size());
    float base = metaDuration;
    // Index 0 is tested first, so a lone item takes firstRatio and not lastRatio. The index must
    // be within items.
    if (index == 0)
        base = firstRatio * metaDuration;
    else if (index == n - 1)
        base = lastRatio * metaDuration;
    const SlotItemGeometry &item = items.at(index);
    return item.isVideo ? base + item.videoLength : base;
}

float SlotGeometry::getXPointForTime(float t) const
{
    // (A slot without transition has none to divide by, also for a negative time.)
    if (transDuration > 0 && transDuration > t)
        return boxX + (t / transDuration) * boxWidth;
    // From here on time counts from the end of the transition. With a transition of 1 s, 3 s
    // shown, x 40 and width 90, a linear slot maps 2.5 s to 40 + 1.5 / 3 * 90 = 85.
    float rest = t - transDuration;
    if (rest > showDuration)
        return right();
    if (linear || items.isEmpty())
        return showDuration > 0 ? x + (rest / showDuration) * width : x;
    const int n = int(items.size());
    for (int i = 0; i < n; ++i) {
        const float seg = segment(i);
        // A time exactly on a boundary stays with the earlier item.
        if (seg < rest) {
            rest -= seg;
            continue;
        }
        const SlotItemGeometry &item = items.at(i);
        // The last item is stretched to the slot's right edge, so the end of its time meets the
        // end of the slot.
        const float span = i == n - 1 ? std::trunc(width - item.x) : std::trunc(item.width);
        // The very start maps to the slot's edge, not to the first item's inset x.
        if (i == 0 && rest <= 0.0001f)
            return x;
        const float part = seg > 0 ? rest / seg : 0;
        return x + item.x + part * span;
    }
    return right();
}

float SlotGeometry::getTimeForXPoint(float px) const
{
    // The gap between box and slot gives the full transition time, because the fraction is held to
    // 1; left of the box gives 0.
    if (px < x)
        return transDuration * fractionIn(px - boxX, boxWidth);
    if (linear || items.isEmpty())
        return showDuration * fractionIn(px - x, width) + transDuration;
    const float local = px - x;
    float acc = 0;
    for (int i = 0; i < int(items.size()); ++i) {
        const SlotItemGeometry &item = items.at(i);
        const float seg = segment(i);
        if (item.x + item.width >= local) {
            // In the gap before an item the offset is negative, so the time falls slightly before
            // that item's start; the max below keeps it from passing 0.
            if (item.width > 0)
                acc += seg * (local - item.x) / item.width;
            return std::max(acc, 0.0f) + transDuration;
        }
        acc += seg;
    }
    return acc + transDuration;
}

float PhotoTrackTimeAxis::getScalePixelForTime(float t) const
{
    float sum = 0;
    for (const SlotGeometry &slot : slots_) {
        if (sum + slot.slideDuration >= t)
            return slot.getXPointForTime(t - sum);
        sum += slot.slideDuration;
    }
    return slots_.isEmpty() ? 0 : slots_.last().right();
}

float PhotoTrackTimeAxis::getTimeForScalePixel(float px) const
{
    float sum = 0;
    for (const SlotGeometry &slot : slots_) {
        if (slot.right() >= px)
            return sum + slot.getTimeForXPoint(px);
        sum += slot.slideDuration;
    }
    return sum > 0 ? sum : 0;
}

int PhotoTrackTimeAxis::slotIndexForTime(float t, float *local) const
{
    for (int i = 0; i < int(slots_.size()); ++i) {
        const float duration = slots_.at(i).slideDuration;
        // With slots of 4 s and 5 s, time 4 is slot 0 at local 4, and time 6 is slot 1 at local 2.
        if (duration >= t) {
            if (local)
                *local = t;
            return i;
        }
        t -= duration;
    }
    if (local)
        *local = 0;
    return -1;
}

float PhotoTrackTimeAxis::getPhotoLinePixelLength() const
{
    return slots_.isEmpty() ? 0 : slots_.last().right();
}

float PhotoTrackTimeAxis::getPhotoLineTimeLength() const
{
    float sum = 0;
    for (const SlotGeometry &slot : slots_)
        sum += slot.slideDuration;
    return sum;
}

QList<float> PhotoTrackTimeAxis::slotEndTimes() const
{
    QList<float> ends;
    float sum = 0;
    for (const SlotGeometry &slot : slots_) {
        sum += slot.slideDuration;
        ends.append(sum);
    }
    return ends;
}

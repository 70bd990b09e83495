// The layout maths of the photo track, without widgets: where the slots and their transition
// boxes go, where a slot's item views go and how wide it is, how wide an item view is for its
// duration and the zoom, which insert index a pointer means, where the insert marker goes, the
// outline of a slideshow-template merge range, and the target of a slot move.
#pragma once

#include "editor/PhotoTrackTimeAxis.h"

#include <QList>

namespace PhotoTrackLayout {

inline constexpr int kFirstX = 4;           // x of the first slot or of its transition box
inline constexpr int kGapNoTransition = 10; // before a slot without transition (not the first)
inline constexpr int kGapTransition = 3;    // before a transition box, and between box and slot
inline constexpr int kSlotHeight = 94;
inline constexpr int kItemHeight = 70;
inline constexpr int kItemY = 4;
inline constexpr int kBoxSize = 28;

// One slot as the track layout places it.
struct SlotInput
{
    bool containsTransition = false;
    float width = 0;
    float boxWidth = kBoxSize;
};
struct SlotPlace
{
    int boxX = 0;   // only meaningful with a transition
    int slotX = 0;
};
// Places the slots from x 4: a slot without transition 10 right of its predecessor's
// truncated right edge, a box 3 right of it and its slot 3 right of the box. The running x is
// an integer, each step truncated toward zero.
QList<SlotPlace> placeSlots(const QList<SlotInput> &slots);

// A slot's inner layout: the x of each item view (widths given) and the slot's width. The gap
// is 0 in a single-photo slot and 2 in a slideshow slot, the first view at gap + 2, the slot
// final x + 2 wide. No views: no change (width < 0).
struct ItemRow
{
    QList<float> xs;
    float slotWidth = -1;
};
ItemRow placeItems(const QList<float> &widths, bool singlePhoto);

// The width of an item view for a slot duration and the zoom: a clip 80·zoom whatever its
// duration; a still image one 70·zoom cell per started 3 s beyond the first 0.1 s. `cells`
// receives the still image's cell count (unchanged for a clip).
float itemWidthForDuration(bool isVideo, float duration, float zoom, int *cells);

// The insert index for a pointer x: the first slot whose midpoint (its box included) is at or
// right of x; the slot count past the last.
int insertIndexForX(const QList<SlotGeometry> &slots, float x);

// Where the insert marker stands for index n (n ≥ 0): centred on x 2 before the first slot, in
// the middle of the 10-point gap before a slot without transition, over the box of a slot with
// one, on the right edge of the last slot at the end. `lowered` receives n held to the count.
float insertMarkerX(const QList<SlotGeometry> &slots, int n, int *lowered);

// The outline of a slideshow-template merge range from slot `start` towards slot `end`: the
// start slot, then every single-photo slot on the way; the walk stops at the first slideshow
// slot, outlined only when it is the start. Left and right are -1 without a range.
struct Outline
{
    float left = -1, right = -1;
};
Outline mergeOutline(const QList<SlotGeometry> &slots, const QList<bool> &singlePhoto, int start, int end);

// What a slideshow template let go over the range start → end does, by the same walk as the
// outline, so the merge takes exactly the outlined slots in either direction: the single-photo
// slots first…last (track order; first > last when none) become one slideshow slot, and the
// slideshow slot where the walk stopped (or the start itself) takes the template (-1: none).
struct MergeRange
{
    int first = 0, last = -1;
    int slideshow = -1;
    bool isEmpty() const { return last < first && slideshow < 0; }
};
MergeRange mergeRange(const QList<bool> &singlePhoto, int start, int end);

// Moving slots: the insert index after the moved slots (sorted ascending, each below the
// track's count) have left the track: i less one for every moved index below i.
int moveTarget(const QList<int> &sortedIndices, int insertIndex);

} // namespace PhotoTrackLayout

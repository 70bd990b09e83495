// The timeline's time axis, as the photo track lays it out: slots side by side, each slot
// spreading its own duration over its own width (its transition over its transition box, then
// its photos over their item views), with gaps between slots that carry no time. Every other
// track, the ruler and the play-head convert between seconds and pixels through it.
//
// Plain values, no widgets: the photo track controller builds one from its slot views after
// each layout (and on every call, since nothing is cached) and answers with it. All times are
// seconds and all x positions are timeline pixels, both 32-bit floats as the track computes
// them. No operation divides by a width or a duration that may be zero.
#pragma once

#include <QList>

// One photo or clip item view of a slot, as the slot's time map sees it.
struct SlotItemGeometry
{
    float x = 0;          // x inside the slot
    float width = 0;
    bool isVideo = false;
    float videoLength = 0; // the clip's length; 0 for a still image
};

// Everything the time map of one slot needs: its frame, its transition box's frame, its
// durations and, for a slideshow, its items and the template's ratios.
struct SlotGeometry
{
    float x = 0, width = 0;         // the slot's frame on the track
    float boxX = 0, boxWidth = 28;  // the transition box's frame on the track
    bool containsTransition = false;
    float transDuration = 0;  // the transition part; 0 without a transition
    float showDuration = 0;   // the part after the transition
    float slideDuration = 0;  // the whole slot, transition included
    bool linear = true;       // a single-photo slot or a one-photo slideshow: time maps linearly
    float metaDuration = 0;   // D: the normal duration of one slideshow photo
    float firstRatio = 1, lastRatio = 1;
    QList<SlotItemGeometry> items;

    float right() const { return x + width; }
    // The x of the slot's left edge: its transition box when it has a transition.
    float leftWithBox() const { return containsTransition ? boxX : x; }
    // The time one slideshow photo takes: FirstRatio·D, LastRatio·D or D, plus its clip length.
    float segment(int index) const;
    // Slot-local seconds (transition included) to a timeline x inside the box and the slot.
    float getXPointForTime(float time) const;
    // A timeline x to slot-local seconds, held to the slot's own range.
    float getTimeForXPoint(float x) const;
};

class PhotoTrackTimeAxis
{
public:
    PhotoTrackTimeAxis() = default;
    explicit PhotoTrackTimeAxis(QList<SlotGeometry> slots) : slots_(std::move(slots)) {}

    const QList<SlotGeometry> &slots() const { return slots_; }

    // The timeline x of a time: inside the first slot whose end is at or after it (a time on a
    // boundary belongs to the earlier slot); past the end, the last slot's right edge; 0 for
    // an empty track.
    float getScalePixelForTime(float time) const;
    // The time of a timeline x: the first slot whose right edge is at or right of x maps it
    // (an x in a gap or left of the first slot gives that slot's start); right of the last
    // slot, the total duration; 0 for an empty track.
    float getTimeForScalePixel(float x) const;
    // The index of the slot playing at a time, -1 past the end; `local` receives the time
    // inside that slot (0 when none).
    int slotIndexForTime(float time, float *local = nullptr) const;
    // The right edge of the last slot; 0 for an empty track.
    float getPhotoLinePixelLength() const;
    // The sum of the slots' durations.
    float getPhotoLineTimeLength() const;
    // The end time of every slot, in track order (the ruler's marks).
    QList<float> slotEndTimes() const;

private:
    QList<SlotGeometry> slots_;
};

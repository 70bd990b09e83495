#include "editor/InsertLineDrawView.h"
#include "editor/PhotoTrackTimeAxis.h"

#include "support/WidgetTestSupport.h"

namespace {

// A slot whose time maps linearly over its width.
SlotGeometry linearSlot(float x, float width, float show, float trans = 0, float boxX = 0)
{
    SlotGeometry slot;
    slot.x = x;
    slot.width = width;
    slot.showDuration = show;
    slot.containsTransition = trans > 0;
    slot.transDuration = trans;
    slot.slideDuration = show + trans;
    slot.boxX = boxX;
    return slot;
}

// Two slots of 5 s: [4, 144) without transition, then a box at 147 (1 s) and the slot at
// [178, 290) (4 s).
PhotoTrackTimeAxis twoSlots()
{
    return PhotoTrackTimeAxis({linearSlot(4, 140, 5), linearSlot(178, 112, 4, 1, 147)});
}

// A slideshow of three 70-wide photos at 4, 76, 148 in a 222-wide slot at x 100; D 3 s with
// first and last ratio 0.5, so the segments are 1.5, 3 (+ clip) and 1.5 s.
SlotGeometry slideshow(float clipLength = 0)
{
    SlotGeometry slot;
    slot.x = 100;
    slot.width = 222;
    slot.linear = false;
    slot.metaDuration = 3;
    slot.firstRatio = slot.lastRatio = 0.5f;
    slot.items = {{4, 70}, {76, 70, clipLength > 0, clipLength}, {148, 70}};
    slot.showDuration = 6 + clipLength;
    slot.slideDuration = slot.showDuration;
    return slot;
}

} // namespace

TEST(PhotoTrackTimeAxisTest, TimeToPixelAndSlotLookup)
{
    const PhotoTrackTimeAxis axis = twoSlots();
    struct Case { float time; float x; int slot; float local; };
    const Case cases[] = {
        {0, 4, 0, 0},
        {5.0f, 144, 0, 5.0f},        // a boundary belongs to the earlier slot
        {5.5f, 161, 1, 0.5f},        // inside the second slot's transition box
        {7, 206, 1, 2},              // 1 s into its 4 s show part
        {10, 290, 1, 5},
        {11, 290, -1, 0},            // past the end: last right edge, no slot
        {-1, -24, 0, -1},            // a negative time goes to the first slot
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_FLOAT_EQ(axis.getScalePixelForTime(c.time), c.x);
        float local = -99;
        EXPECT_EQ(axis.slotIndexForTime(c.time, &local), c.slot);
        EXPECT_FLOAT_EQ(local, c.local);
    }
    EXPECT_FLOAT_EQ(axis.getPhotoLinePixelLength(), 290);
    EXPECT_FLOAT_EQ(axis.getPhotoLineTimeLength(), 10);
    EXPECT_EQ(axis.slotEndTimes(), (QList<float>{5, 10}));
}

TEST(PhotoTrackTimeAxisTest, PixelToTime)
{
    const PhotoTrackTimeAxis axis = twoSlots();
    struct Case { float x; float time; };
    const Case cases[] = {
        {-50, 0},      // left of the first slot: its start
        {74, 2.5f},
        {144, 5},
        {145, 5},      // in the gap: the next slot's start
        {161, 5.5f},   // over the transition box
        {178, 6},
        {290, 10},
        {300, 10},     // right of the last slot: the total
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_FLOAT_EQ(axis.getTimeForScalePixel(c.x), c.time);
    }
}

TEST(PhotoTrackTimeAxisTest, EmptyTrack)
{
    const PhotoTrackTimeAxis axis;
    float local = -1;
    EXPECT_EQ(axis.getScalePixelForTime(3), 0);
    EXPECT_EQ(axis.getTimeForScalePixel(30), 0);
    EXPECT_EQ(axis.slotIndexForTime(0, &local), -1);
    EXPECT_EQ(local, 0);
    EXPECT_EQ(axis.getPhotoLinePixelLength(), 0);
    EXPECT_EQ(axis.getPhotoLineTimeLength(), 0);
    EXPECT_TRUE(axis.slotEndTimes().isEmpty());
}

TEST(PhotoTrackTimeAxisTest, SlideshowTimeMap)
{
    const SlotGeometry slot = slideshow();
    struct Case { float time; float x; };
    const Case toX[] = {
        {0, 100},             // the slot's own x
        {0.00005f, 100},      // within 0.0001 of the start
        {1.5f, 174},          // end of the first segment: x + 4 + 70
        {3, 76 + 100 + 35},   // half of the middle photo
        {6, 322},             // the last photo reaches the right edge
        {7, 322},             // past the end
    };
    for (const Case &c : toX) {
        SCOPED_TRACE(c.time);
        EXPECT_FLOAT_EQ(slot.getXPointForTime(c.time), c.x);
    }
    struct Back { float x; float time; };
    const Back toTime[] = {
        {104, 0},
        {100, 0},        // before the first photo's x: raised to 0
        {174, 1.5f},     // first photo's right edge
        {211, 3},        // middle of the middle photo
        {400, 6},        // past the last photo: the whole duration
        {50, 0},         // left of the box (no transition, box width 28 at x 0)
    };
    for (const Back &c : toTime) {
        SCOPED_TRACE(c.x);
        EXPECT_FLOAT_EQ(slot.getTimeForXPoint(c.x), c.time);
    }
    // A clip as the middle photo lengthens its segment by the clip.
    const SlotGeometry withClip = slideshow(2);
    EXPECT_FLOAT_EQ(withClip.segment(1), 5);
    EXPECT_FLOAT_EQ(withClip.getTimeForXPoint(211), 1.5f + 2.5f);
}

TEST(PhotoTrackTimeAxisTest, TransitionPartAndZeroSizes)
{
    SlotGeometry slot = linearSlot(35, 100, 4, 2, 4);
    EXPECT_FLOAT_EQ(slot.getXPointForTime(1), 18);      // half way over the box
    EXPECT_FLOAT_EQ(slot.getTimeForXPoint(0), 0);       // left of the box
    EXPECT_FLOAT_EQ(slot.getTimeForXPoint(18), 1);
    EXPECT_FLOAT_EQ(slot.getTimeForXPoint(135), 6);     // right edge: transition included

    // Zero widths and durations answer the slot's start instead of dividing by zero.
    SlotGeometry empty = linearSlot(10, 0, 0);
    empty.boxWidth = 0;
    EXPECT_FLOAT_EQ(empty.getXPointForTime(0), 10);
    EXPECT_FLOAT_EQ(empty.getTimeForXPoint(10), 0);
    EXPECT_FLOAT_EQ(empty.getTimeForXPoint(5), 0);
    SlotGeometry flat = slideshow();
    flat.metaDuration = 0;
    flat.showDuration = flat.slideDuration = 0;
    flat.items[1].width = 0;
    EXPECT_TRUE(std::isfinite(flat.getXPointForTime(0)));
    EXPECT_TRUE(std::isfinite(flat.getTimeForXPoint(176)));
    // A negative time before a slot without transition stays on the slot's line.
    EXPECT_FLOAT_EQ(linearSlot(0, 100, 5).getXPointForTime(-1), -20);
}

TEST(InsertLineDrawViewTest, FillsItsBoundsWithRed)
{
    InsertLineDrawView marker;
    marker.resize(2, 30);
    const QImage shot = shelltest::render(marker);
    for (QPoint p : {QPoint(0, 0), QPoint(1, 29), QPoint(1, 15)})
        EXPECT_TRUE(shelltest::near(shot.pixelColor(p), QColor(255, 0, 0), 0));
}

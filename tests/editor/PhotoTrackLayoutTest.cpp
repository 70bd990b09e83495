/*
 * Checks the arithmetic of the photo track with plain lists of widths, flags and positions, so no
 * view or template library is set up here. Widths go forward into slot and item positions, while
 * the later tests start from ready geometry and turn an x or a drag into an index, a marker or a
 * merge range. Most expectations sit in tables whose rows are independent. The outline and merge
 * range tests use the same slideshow pattern, because what is highlighted must match what is
 * merged.
 */
#include "editor/PhotoTrackLayout.h"

#include <gtest/gtest.h>

using namespace PhotoTrackLayout;

namespace {

// Builds ready geometry for the tests that don't call placeSlots. The 31 is the box-to-slot
// distance expected of placeSlots (35 - 4, 108 - 77), so the two must change together. boxX is
// filled in even when there is no transition.
SlotGeometry slotAt(float x, float width, bool transition = false)
{
    SlotGeometry slot;
    slot.x = x;
    slot.width = width;
    slot.containsTransition = transition;
    slot.boxX = x - 31;
    return slot;
}

} // namespace

TEST(PhotoTrackLayoutTest, PlacesSlotsWithGapsAndTruncation)
{
    struct Case { const char *name; QList<SlotInput> in; QList<int> slotX; QList<int> boxX; };
    // Truncation happens before each gap is added: 4 + 70.9 gives 74, plus 10 is 84; 84 + 10.6
    // gives 94, plus 3 puts the box at 97 and its slot at 128. Carrying the fractions would end at
    // 98.
    const Case cases[] = {
        {"first without transition", {{false, 70}}, {4}, {0}},
        {"first with transition: box 4, slot 35", {{true, 70}}, {35}, {4}},
        {"gap 10 before a plain slot", {{false, 70}, {false, 70}}, {4, 84}, {0, 0}},
        {"box 3 after the edge, slot 34 after it", {{false, 70}, {true, 70}}, {4, 108}, {0, 77}},
        {"fractional widths truncate at each step", {{false, 70.9f}, {false, 10.6f}, {true, 5}}, {4, 84, 128}, {0, 0, 97}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SlotPlace> places = placeSlots(c.in);
        // Fatal on a mismatch, since the loop below indexes the input by the result's size.
        ASSERT_EQ(places.size(), c.in.size());
        for (int i = 0; i < int(places.size()); ++i) {
            EXPECT_EQ(places[i].slotX, c.slotX[i]) << i;
            // For a slot without a transition the 0 in the table is only filler, so its boxX is
            // not compared.
            if (c.in[i].containsTransition) {
                EXPECT_EQ(places[i].boxX, c.boxX[i]) << i;
            }
        }
    }
}

TEST(PhotoTrackLayoutTest, PlacesItemsInsideASlot)
{
    const ItemRow single = placeItems({70}, true);
    EXPECT_EQ(single.xs, (QList<float>{2}));
    EXPECT_EQ(single.slotWidth, 74);
    const ItemRow show = placeItems({70, 70, 70}, false);
    // The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(show.xs, (QList<float>{4, 76, 148}));
    EXPECT_EQ(show.slotWidth, 222);
    EXPECT_EQ(placeItems({70.7f, 10}, false).xs, (QList<float>{4, 76}));
    // An empty row yields a negative width, so callers can't take the result as a usable size
    // unchecked.
    EXPECT_LT(placeItems({}, false).slotWidth, 0);
}

TEST(PhotoTrackLayoutTest, ItemWidthFollowsDurationAndZoom)
{
    struct Case { bool video; float duration; float zoom; float width; int cells; };
    // A photo takes one 70-wide cell per 3 seconds begun, with 0.1 s of tolerance: 3.1 stays at
    // one cell, 3.2 needs two. Zoom scales the width only, so 5 s at 0.4 is 140 * 0.4 = 56, still
    // two cells.
    const Case cases[] = {
        {false, 3, 1, 70, 1},
        {false, 3.1f, 1, 70, 1},
        {false, 3.2f, 1, 140, 2},
        {false, 5, 1, 140, 2},
        {false, 5, 0.4f, 56, 2},
        {false, 9, 1, 210, 3},
        {false, 0.05f, 1, 0, 0},     // under 0.1 s: no cell
        {true, 5, 1, 80, 7},         // a clip ignores its duration and keeps its count
        {true, 60, 0.4f, 32, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.video << " " << c.duration << " " << c.zoom);
        // Preset to a value no photo row expects, which shows that a clip leaves the count
        // untouched.
        int cells = 7;
        EXPECT_FLOAT_EQ(itemWidthForDuration(c.video, c.duration, c.zoom, &cells), c.width);
        EXPECT_EQ(cells, c.cells);
    }
}

TEST(PhotoTrackLayoutTest, InsertIndexAndMarker)
{
    // [4, 74) plain; box at 77, slot [108, 178); [188, 258) plain.
    const QList<SlotGeometry> slots = {slotAt(4, 70), slotAt(108, 70, true), slotAt(188, 70)};
    struct Index { float x; int index; };
    // The index moves on once x passes a slot's middle: 39 for the first. A transition box counts
    // as part of its slot, so the second spans 77 to 178 and switches between 127 and 128.
    for (const Index &c : {Index{0, 0}, Index{39, 0}, Index{40, 1}, Index{127, 1}, Index{128, 2}, Index{223, 2},
                           Index{224, 3}, Index{1000, 3}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(insertIndexForX(slots, c.x), c.index);
    }
    struct Marker { int n; float x; int lowered; };
    // An index past the end is lowered to the slot count, and the marker then sits at the last
    // slot's right edge, 258.
    for (const Marker &c : {Marker{0, 2, 0}, Marker{1, 88, 1}, Marker{2, 183, 2}, Marker{3, 258, 3}, Marker{9, 258, 3}}) {
        SCOPED_TRACE(c.n);
        int lowered = -5;
        EXPECT_FLOAT_EQ(insertMarkerX(slots, c.n, &lowered), c.x);
        EXPECT_EQ(lowered, c.lowered);
    }
    int lowered = -5;
    EXPECT_FLOAT_EQ(insertMarkerX({}, 2, &lowered), 2);
}

TEST(PhotoTrackLayoutTest, MergeOutlineStopsAtSlideshows)
{
    const QList<SlotGeometry> slots = {slotAt(4, 70), slotAt(84, 70), slotAt(164, 70), slotAt(244, 70), slotAt(324, 70)};
    const QList<bool> single = {true, true, false, true, true};
    struct Case { int start, end; float left, right; };
    const Case cases[] = {
        {-1, 3, -1, -1},
        {0, 1, 4, 154},
        {1, 0, 4, 154},       // leftwards: the same slots, the same outline
        {0, 4, 4, 154},       // stops before the slideshow slot 2
        {2, 4, 164, 234},     // a slideshow start is outlined alone
        {3, 4, 244, 394},
        {4, 3, 244, 394},
        {4, 0, 244, 394},     // leftwards across the slideshow: stops at it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "→" << c.end);
        const Outline o = mergeOutline(slots, single, c.start, c.end);
        EXPECT_FLOAT_EQ(o.left, c.left);
        EXPECT_FLOAT_EQ(o.right, c.right);
    }
}

// The target is counted after the moved slots are taken out, so each one before it lowers it by
// one: with 1 and 3 moving, 4 becomes 2. A slot at the target itself doesn't count.
TEST(PhotoTrackLayoutTest, MoveTarget)
{
    EXPECT_EQ(moveTarget({1, 3}, 4), 2);
    EXPECT_EQ(moveTarget({1, 3}, 0), 0);
    EXPECT_EQ(moveTarget({2}, 2), 2);
    EXPECT_EQ(moveTarget({2}, 3), 2);
}

TEST(PhotoTrackLayoutTest, MergeTakesWhatTheOutlineShows)
{
    const QList<bool> single = {true, true, false, true, true};
    struct Case { int start, end; int first, last, slideshow; };
    // A first of 0 with a last of -1 is an empty range, so a loop from first to last does nothing.
    const Case cases[] = {
        {0, 1, 0, 1, -1},
        {1, 0, 0, 1, -1},
        {0, 4, 0, 1, 2},      // the slideshow reached takes the template as well
        {4, 0, 3, 4, 2},      // leftwards: the outlined slots 3–4, not 0–1
        {2, 2, 0, -1, 2},     // a slideshow start takes it alone
        {-1, 2, 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "→" << c.end);
        const MergeRange r = mergeRange(single, c.start, c.end);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
        EXPECT_EQ(r.slideshow, c.slideshow);
    }
}

#include "PhotoTrackTestSupport.h"

#include "editor/InsertLineDrawView.h"
#include "editor/PhotoLineBackView.h"
#include "editor/TimeLineScaleView.h"
#include "support/WidgetTestSupport.h"

using namespace phototest;

namespace {

// The photo track's axis, as the main window passes it to the ruler.
class AxisOfTrack : public TimeLineScaleViewDelegate
{
public:
    explicit AxisOfTrack(PhotoLineViewController &track) : track_(track) {}
    float getScalePixelForTime(float t) override { return track_.getScalePixelForTime(t); }
    float getTimeForScalePixel(float x) override { return track_.getTimeForScalePixel(x); }

private:
    PhotoLineViewController &track_;
};

// A timeline of four slots: two single photos, a slideshow of three (chosen) and a clip-less
// single photo, under a ruler with the slot end marks.
struct FourSlots
{
    explicit FourSlots(const TrackScope &scope) : axis(track)
    {
        ruler.resize(1180, 250);
        track.view()->setParent(&ruler);
        track.view()->setGeometry(0, 30, 1180, 130);
        const QColor colours[] = {QColor(200, 80, 60), QColor(60, 140, 200), QColor(90, 170, 90), QColor(220, 180, 60),
                                  QColor(150, 90, 190), QColor(230, 130, 40)};
        addSlot(track, {scope.item("1.png", colours[0])}, true);
        addSlot(track, {scope.item("2.png", colours[1])}, true, true);
        PhotoTemplateView *show = addSlot(track, {scope.item("3.png", colours[2]), scope.item("4.png", colours[3]),
                                                  scope.item("5.png", colours[4])}, false, true);
        addSlot(track, {scope.item("6.png", colours[5])}, true, true);
        show->chooseTheItem();
        ruler.setDelegate(&axis);
        ruler.flushDrawLine(track.axis().slotEndTimes());
    }
    PhotoLineViewController track;
    TimeLineScaleView ruler;
    AxisOfTrack axis;
};

} // namespace

TEST(PhotoTrackViewsTest, InsertMarkerPlacement)
{
    TrackScope scope;
    PhotoLineViewController track;
    track.view()->resize(600, 130);
    addSlot(track, {scope.item("a.png")}, true);
    addSlot(track, {scope.item("b.png")}, true);
    InsertLineDrawView *marker = track.insertLineDrawView();
    EXPECT_TRUE(marker->isHidden());
    track.drawInsertLineAtNum(0);
    EXPECT_FALSE(marker->isHidden());
    EXPECT_EQ(marker->geometry(), QRect(1, 0, 2, 130)); // centred on x 2
    track.drawInsertLineAtNum(3);                      // past the end: held to the count
    EXPECT_EQ(track.insertLineIndex(), 2);
    const int end = track.slots()[1]->x() + track.slots()[1]->width();
    EXPECT_EQ(marker->x(), end - 1);
    track.drawInsertLineAtNum(-1);
    EXPECT_TRUE(marker->isHidden());
    track.drawInsertLineAtNum(-1);
    EXPECT_EQ(track.insertLineIndex(), -1);
}

TEST(PhotoTrackViewsTest, SlotDrawing)
{
    TrackScope scope;
    FourSlots timeline(scope);
    PhotoLineViewController &track = timeline.track;
    ASSERT_EQ(track.slotCount(), 4);
    // Single slot of a 70-wide photo: the view at 2, the slot 74 wide; the slideshow's views
    // at 4, 76, 148 and the slot 222 wide (durations give one cell each).
    PhotoTemplateView *single = track.slots()[0], *show = track.slots()[2];
    EXPECT_EQ(single->aryPhotoItems()[0]->x(), 2);
    EXPECT_EQ(single->width(), single->aryPhotoItems()[0]->width() + 4);
    QList<int> xs;
    for (PhotoItemView *view : show->aryPhotoItems())
        xs.append(view->x());
    const int w = show->aryPhotoItems()[0]->width();
    EXPECT_EQ(xs, (QList<int>{4, 4 + w + 2, 4 + 2 * (w + 2)}));
    EXPECT_EQ(single->x(), 4);
    EXPECT_FALSE(track.slots()[1]->transitionViewItem()->isHidden());
    EXPECT_EQ(track.slots()[1]->transitionViewItem()->x(), single->x() + single->width() + 3);
    EXPECT_EQ(track.slots()[1]->x(), single->x() + single->width() + 34);

    const QImage shot = shelltest::render(timeline.ruler);
    // The chosen slideshow is framed in the choice colour, its background green.
    const QPoint frame = show->mapTo(&timeline.ruler, QPoint(show->width() / 2, 1));
    EXPECT_TRUE(shelltest::near(shot.pixelColor(frame), QColor(251, 207, 15), 40));
    // A mark at the end of the first slot crosses the whole timeline.
    const int markX = int(std::trunc(track.getScalePixelForTime(track.axis().slotEndTimes()[0]))) - 1;
    EXPECT_TRUE(shelltest::near(shot.pixelColor(markX, 200), shelltest::greyColor(0.25), 25));
    shelltest::checkScreenshot(shot, QStringLiteral("photo-track.png"));
}

TEST(PhotoTrackViewsTest, RulerLabels)
{
    struct Case { float t; const char *label; };
    for (const Case &c : {Case{12.9f, "12s"}, Case{65.7f, "1:05s"}, Case{0, "0s"}, Case{600, "10:00s"}})
        EXPECT_EQ(TimeLineScaleView::labelForTime(c.t), QString::fromLatin1(c.label));
    TimeLineScaleView lonely;
    EXPECT_EQ(lonely.getTimeForScalePixel(50), 0);
}

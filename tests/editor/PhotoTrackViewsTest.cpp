#include "PhotoTrackTestSupport.h"

#include "editor/InsertLineDrawView.h"
#include "editor/PhotoLineBackView.h"
#include "editor/PhotoTrackDragPayloads.h"
#include "editor/TimeLineScaleView.h"
#include "timeline/model/TemplateDragPayload.h"

#include <QDropEvent>
#include <QMimeData>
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

namespace {

// Sends a drag of `mime` into `target` at `at` and drops it there; the enter's and the drop's
// answers.
std::pair<bool, bool> dragAndDrop(QWidget *target, QMimeData *mime, QPoint at)
{
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return {false, false};
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return {true, drop.isAccepted()};
}

QMimeData *templateDrag(int type, unsigned index)
{
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(TemplateDragPayload::kMimeType),
                  PhotoTrackDrag::encodeTemplate(g_renderController.get()->informationOfQuartzTypeAtIndex(type, index)));
    return mime;
}

} // namespace

TEST(PhotoTrackViewsTest, TemplateDrops)
{
    TrackScope scope;
    PhotoLineViewController track;
    track.view()->resize(800, 130);
    PhotoTemplateView *single = addSlot(track, {scope.item("a.png")}, true, true);
    PhotoTemplateView *show = addSlot(track, {scope.item("b.png"), scope.item("c.png")}, false, true);
    const auto transition = g_renderController.get()->informationOfQuartzTypeAtIndex(QuartzType_Transition, 2);

    struct Case { const char *name; PhotoTemplateView *slot; int type; bool taken; };
    const Case cases[] = {
        {"transition on a single slot", single, QuartzType_Transition, true},
        {"transition on a slideshow", show, QuartzType_Transition, true},
        {"motion on a slideshow", show, QuartzType_Motion, false},
        {"text on a single slot", single, QuartzType_Text, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMimeData> mime(templateDrag(c.type, 2));
        const auto [entered, dropped] = dragAndDrop(c.slot, mime.get(), QPoint(10, 50));
        EXPECT_EQ(entered, c.taken);
        EXPECT_EQ(dropped, c.taken);
        EXPECT_FALSE(c.slot->isAccept_());
    }
    EXPECT_TRUE(single->aryPhotoItems()[0]->photoLineItem()->isEqualTransitionWith(
        transition.value(TemplateKeys::QuartzName).toString()));
    EXPECT_FALSE(single->transThumbnailImage().isNull());

    // A slideshow template over a single slot starts a merge range instead of being taken.
    std::unique_ptr<QMimeData> slideshow(templateDrag(QuartzType_Slideshow, 0));
    QDragEnterEvent enter(QPoint(10, 50), Qt::CopyAction, slideshow.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(single, &enter);
    EXPECT_EQ(track.dragStartNum(), 0);
    EXPECT_GE(track.view()->dragEndPointx(), 0);
    // Motion templates let go over the background are refused; a picture-only drop adds nothing.
    std::unique_ptr<QMimeData> motion(templateDrag(QuartzType_Motion, 0));
    EXPECT_FALSE(dragAndDrop(track.view(), motion.get(), QPoint(700, 50)).second);
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_TRUE(dragAndDrop(track.view(), &picture, QPoint(700, 50)).second);
    EXPECT_EQ(track.slotCount(), 2);
    EXPECT_EQ(track.insertLineIndex(), -1);
}

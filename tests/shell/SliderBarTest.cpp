#include "shell/SliderBarView.h"

#include "support/WidgetTestSupport.h"

#include <QTest>

namespace {

struct Recorder : SliderBarViewControllerDelegate {
    QList<float> pixels;
    void playVideoOnPixel(float x) override { pixels.append(x); }
};

// A track view under the bar: counts the presses that reach it.
struct Track : QWidget {
    using QWidget::QWidget;
    int presses = 0;
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// The timeline content view: 800 x 300 with a track over its lower part, the bar across it.
struct Timeline {
    QWidget content;
    Track *track;
    std::unique_ptr<SliderBarViewController> bar;
    Recorder owner;
    Timeline()
    {
        content.resize(800, 300);
        track = new Track(&content);
        track->setGeometry(0, 60, 800, 240); // y up 0…240
        bar = std::make_unique<SliderBarViewController>(QRectF(0, 55, 800, 260), &content);
        bar->setDelegate(&owner);
        content.show();
    }
    // A point of the bar (y up) in the content view's Qt coordinates.
    QPoint at(qreal x, qreal y) const { return QPoint(int(x), int(300 - y)); }
    QWidget *widgetAt(qreal x, qreal y) const { return content.childAt(at(x, y)); }
};

} // namespace

TEST(SliderBarTest, PressRule)
{
    SliderBarInput input;
    const QSizeF bounds(800, 260);
    EXPECT_EQ(SliderBarInput::rulerBand(bounds), QRectF(0, 220, 800, 40));
    EXPECT_FALSE(input.press({100, 219.5}, bounds));
    EXPECT_FALSE(input.drag({100, 230}));
    EXPECT_FALSE(input.canMouseDrag());
    EXPECT_EQ(input.press({100, 220}, bounds), 99.0f);
    EXPECT_TRUE(input.canMouseDrag());
    // Once dragging, every position is reported, also left of the view and below the band.
    EXPECT_EQ(input.drag({-20, 5}), -21.0f);
    input.release();
    EXPECT_FALSE(input.drag({50, 230}));
    EXPECT_FALSE(input.press({100, 260}, bounds)); // the top edge is outside
}

TEST(SliderBarTest, LineClampsAtFour)
{
    QWidget parent;
    SliderBarViewController bar(QRectF(0, 40, 300, 260), &parent);
    EXPECT_EQ(bar.playPixel_(), 4.0f);
    for (float x : {0.0f, -30.0f, 3.9f}) {
        bar.setPlayPixel_(x);
        EXPECT_EQ(bar.playPixel_(), 4.0f) << x;
    }
    bar.setPlayPixel_(120.5f);
    EXPECT_EQ(bar.playPixel_(), 120.5f);
    // The frame's y is replaced by 0: the bar starts at the bottom of its parent.
    EXPECT_EQ(bar.sliderBarView()->frameYUp(), QRectF(0, 0, 300, 260));
}

TEST(SliderBarTest, PressesInTheBandReachTheOwnerAndOthersTheTracks)
{
    Timeline timeline;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&timeline.content));
    // The line is transparent to the mouse: below the band the track gets the press.
    QWidget *under = timeline.widgetAt(100, 100);
    ASSERT_EQ(under, timeline.track);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&timeline.content, timeline.at(100, 100)));
    EXPECT_EQ(timeline.track->presses, 1);
    EXPECT_TRUE(timeline.owner.pixels.isEmpty());

    // In the band: the owner is asked for x - 1; the line moves only when the owner sets it.
    QWidget *band = timeline.widgetAt(100, 240);
    ASSERT_EQ(band, timeline.bar->sliderBarView()->band());
    QTest::mousePress(band, Qt::LeftButton, {}, band->mapFrom(&timeline.content, timeline.at(100, 240)));
    EXPECT_EQ(timeline.owner.pixels, QList<float>{99});
    EXPECT_EQ(timeline.bar->playPixel_(), 4.0f);

    // A drag that began in the band follows the pointer anywhere, also left of the view.
    QTest::mouseMove(band, band->mapFrom(&timeline.content, timeline.at(300, 120)));
    QMouseEvent leftOfView(QEvent::MouseMove, QPointF(-30, 10), band->mapToGlobal(QPointF(-30, 10)), Qt::NoButton,
                           Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(band, &leftOfView);
    QTest::mouseRelease(band, Qt::LeftButton, {}, band->mapFrom(&timeline.content, timeline.at(300, 120)));
    EXPECT_EQ(timeline.owner.pixels, (QList<float>{99, 299, -31}));
    EXPECT_FALSE(timeline.bar->sliderBarView()->canMouseDrag());
}

TEST(SliderBarTest, LineIsDrawnAtThePlayPixel)
{
    Timeline timeline;
    timeline.bar->setPlayPixel_(150);
    const QImage bar = shelltest::render(*timeline.bar->sliderBarView());
    EXPECT_GT(qAlpha(bar.pixel(151, 100)), 200);
    EXPECT_EQ(qAlpha(bar.pixel(140, 100)), 0);
    EXPECT_EQ(qAlpha(bar.pixel(160, 100)), 0);
}

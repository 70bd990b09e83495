// The motion frame view alone: which frame a press grabs and what the drag does, the arrow
// between the centres, and reshaping to a new output proportion.
#include "InspectorTestSupport.h"

#include "inspector/MotionEditView.h"

#include "support/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct FrameView : ::testing::Test {
    QWidget parent;
    MotionEditView view{&parent};
    struct : MotionEditViewDelegate {
        int writes = 0;
        void updateMotionStatusInfomation() override { ++writes; }
    } delegate;

    void SetUp() override
    {
        parent.resize(640, 360);
        view.setFrame(QRectF(0, 0, 640, 360));
        view.setODelegate(&delegate);
        view.setSzDisplaySize(QSizeF(1280, 720));
        view.setRctWatchedFrame(QRectF(80, 0, 480, 360)); // a 4:3 picture
    }
};

} // namespace

TEST_F(FrameView, PressesGrabTheChosenFrameFirstAndSwitchOnAClickInTheOverlap)
{
    view.updateWithMotionStatusStart({0, 0, 1}, {0, 0, 1});
    view.makeArrowVector();
    EXPECT_EQ(view.szArrowVector(), QPointF(-5, 0)); // equal centres: the head points right
    const QPointF c = view.rctStartFrame().center();
    view.mouseDown(c);
    view.mouseUp();
    EXPECT_EQ(view.enumMotionFrameType(), 1);
    view.mouseDown(c);
    view.mouseUp();
    EXPECT_EQ(view.enumMotionFrameType(), 0);
    EXPECT_EQ(delegate.writes, 2);

    // Apart: 5 points outside the chosen frame still grabs it, outside the other one does not.
    view.updateWithMotionStatusStart({-0.5, 0, 1}, {0.5, 0, 0.5});
    const QRectF start = view.rctStartFrame(), end = view.rctEndFrame();
    view.mouseDown(QPointF(start.left() - 5, start.center().y()));
    EXPECT_EQ(view.enumMotionFrameType(), 0);
    EXPECT_EQ(view.enumDragFrameType(), 1); // the left band resizes by the horizontal distance
    view.mouseUp();
    view.mouseDown(QPointF(end.right() + 5, end.center().y()));
    view.mouseDragged(QPointF(end.right() + 50, end.center().y()));
    view.mouseUp();
    EXPECT_EQ(view.enumMotionFrameType(), 0);
    EXPECT_EQ(view.rctEndFrame(), end);
}

TEST_F(FrameView, DragsMoveFromThePressAndResizeAboutTheCentre)
{
    view.updateWithMotionStatusStart({0, 0, 0.5}, {0, 0, 0.5});
    const QRectF before = view.rctStartFrame();
    const QPointF c = before.center();
    // A move is measured from the press: far left leaves the right edge at 6.
    view.mouseDown(c);
    view.mouseDragged(c + QPointF(-2000, 0));
    EXPECT_DOUBLE_EQ(view.rctStartFrame().right(), 6);
    view.mouseDragged(c + QPointF(10, 0));
    EXPECT_DOUBLE_EQ(view.rctStartFrame().x(), before.x() + 10);
    view.mouseUp();
    // The top band: the pointer's height above the centre sets half the height; 16:9 is kept.
    const QRectF moved = view.rctStartFrame();
    view.mouseDown(QPointF(moved.center().x(), moved.bottom() - 2));
    EXPECT_EQ(view.enumDragFrameType(), 2);
    view.mouseDragged(QPointF(moved.center().x(), moved.center().y() + 100));
    EXPECT_NEAR(view.rctStartFrame().height(), 200, 1e-9);
    EXPECT_NEAR(view.rctStartFrame().width(), 200 * 16.0 / 9, 1e-9);
    EXPECT_NEAR(view.rctStartFrame().center().x(), moved.center().x(), 1e-9);
    view.mouseUp();
}

TEST_F(FrameView, ANewOutputProportionReshapesBothFramesAboutTheirCentres)
{
    view.updateWithMotionStatusStart({0.2, 0, 0.8}, {0, 0, 1});
    const QRectF start = view.rctStartFrame();
    view.updateDisplaySize(QSizeF(4, 3)); // as wide as the picture: widths stay
    EXPECT_DOUBLE_EQ(view.rctStartFrame().width(), start.width());
    EXPECT_NEAR(view.rctStartFrame().height(), start.width() * 3 / 4, 1e-9);
    view.updateDisplaySize(QSizeF(1, 1)); // narrower than the picture: heights stay
    EXPECT_NEAR(view.rctStartFrame().width(), start.width() * 3 / 4, 1e-9);
    EXPECT_NEAR(view.rctStartFrame().center().x(), start.center().x(), 1e-9);
}

#include "shell/GuideViewItem.h"
#include "shell/PlayShowView.h"

#include "support/WidgetTestSupport.h"
#include "platform/picture/RasterBoundary.h"

#include <QTest>

using shelltest::near;
using shelltest::pixelYUp;

TEST(GuideViewItemTest, DefaultsAndColours)
{
    GuideViewItem tile;
    EXPECT_EQ(tile.strTitile(), QStringLiteral("Photo To Movie"));
    EXPECT_EQ(tile.strDescription(), QStringLiteral("Create photo slideshow, convert photos to movie "));
    EXPECT_EQ(GuideViewItem::titleColor(true), QColor::fromRgbF(0, 80 / 255.0f, 0, 1));
    EXPECT_TRUE(near(GuideViewItem::titleColor(false), shelltest::greyColor(0.2)));
    EXPECT_TRUE(near(GuideViewItem::descriptionColor(false), shelltest::greyColor(0.3)));
}

TEST(GuideViewItemTest, ClickRunsTheActionOnceAndDrawsLightAgain)
{
    QWidget window;
    window.resize(500, 200);
    auto *tile = new GuideViewItem(&window);
    tile->setGeometry(20, 20, 420, 80);
    int runs = 0;
    tile->setAction([&] { ++runs; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Light back: the gradient runs from grey 0.8 at the bottom to 0.85 at the top.
    QImage img = shelltest::render(*tile);
    EXPECT_TRUE(near(pixelYUp(img, 5, 2), shelltest::greyColor(0.8), 3));
    EXPECT_TRUE(near(pixelYUp(img, 5, 77), shelltest::greyColor(0.85), 3));
    EXPECT_TRUE(near(pixelYUp(img, 210, 0), shelltest::greyColor(0.25), 40)); // the frame line

    QEnterEvent enter(QPointF(10, 10), QPointF(30, 30), QPointF(30, 30));
    QApplication::sendEvent(tile, &enter);
    ASSERT_TRUE(tile->isMouseInside());
    img = shelltest::render(*tile);
    EXPECT_TRUE(near(pixelYUp(img, 5, 2), shelltest::greyColor(0.6), 3));
    EXPECT_TRUE(near(pixelYUp(img, 5, 77), shelltest::greyColor(0.7), 3));

    // Pressed inside, released outside: nothing runs and the tile stays dark.
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(50, 40));
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(450, 40));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(tile->isMouseInside());

    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(tile->isMouseInside()); // drawn light although the mouse is still over it

    // Without an action a click only clears the hover state.
    tile->setAction({});
    QApplication::sendEvent(tile, &enter);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_FALSE(tile->isMouseInside());
}

TEST(PlayShowViewTest, BlackUntilAFrameThenStretched)
{
    PlayShowView view;
    view.resize(160, 90);
    QImage img = shelltest::render(view);
    for (QPoint p : {QPoint(0, 0), QPoint(80, 45), QPoint(159, 89)})
        EXPECT_EQ(QColor(img.pixel(p)), QColor(Qt::black));

    // A 4:3 frame, red on its left half and blue on its right, fills the 16:9 view.
    QImage frame(40, 30, QImage::Format_RGBA8888);
    frame.fill(Qt::blue);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            frame.setPixelColor(x, y, Qt::red);
    view.setImageShow(kv::pictureFromQImage(frame));
    img = shelltest::render(view);
    EXPECT_TRUE(near(QColor(img.pixel(2, 45)), Qt::red));
    EXPECT_TRUE(near(QColor(img.pixel(157, 45)), Qt::blue));
    EXPECT_TRUE(near(QColor(img.pixel(75, 2)), Qt::red));
    EXPECT_TRUE(near(QColor(img.pixel(85, 87)), Qt::blue));

    view.setImageShow(kv::Picture());
    EXPECT_EQ(QColor(shelltest::render(view).pixel(80, 45)), QColor(Qt::black));
}

#include "shell/HudCells.h"

#include "support/WidgetTestSupport.h"

#include <QTest>

using shelltest::near;

TEST(HudCellsTest, BezelsKeepThePictureHeight)
{
    const qreal fill = HudButtonCell::normalPictures().fill.height();
    ASSERT_GT(fill, 0) << "button pictures missing";
    // A button taller than its picture: centred vertically. A pop-up: at the top of the frame.
    EXPECT_EQ(HudButtonCell::bezelRect(QRectF(10, 0, 100, fill + 20), fill), QRectF(10, 10, 100, fill));
    EXPECT_EQ(HudPopUpButtonCell::bezelRect(QRectF(10, 0, 100, fill + 20), fill), QRectF(10, 0, 100, fill));

    HudButton button(QStringLiteral("OK"));
    button.resize(100, int(fill) + 20);
    const QImage img = shelltest::render(button);
    EXPECT_EQ(qAlpha(img.pixel(50, 3)), 0);              // above the bezel
    EXPECT_GT(qAlpha(img.pixel(50, 12)), 100);           // the bezel's top edge
    EXPECT_EQ(qAlpha(img.pixel(50, int(fill) + 17)), 0); // below it
}

TEST(HudCellsTest, InteriorColours)
{
    HudButtonCell hud;
    CustomTransparentButtonCell transparent;
    HudPopUpButtonCell popUp;
    EXPECT_EQ(hud.interiorColor(true), QColor(Qt::white));
    EXPECT_TRUE(near(hud.interiorColor(false), shelltest::greyColor(0.6)));
    EXPECT_TRUE(near(popUp.interiorColor(false), shelltest::greyColor(0.6)));
    // A disabled transparent button is not dimmed.
    EXPECT_EQ(transparent.interiorColor(false), QColor(Qt::white));

    // A disabled button's title and template image come out in its interior colour.
    QImage shape(12, 12, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    for (int i = 0; i < 12; ++i)
        shape.setPixel(i, i, qRgba(255, 0, 0, 255));
    QSizeF size;
    const QImage tinted = hud.imageForDrawing(shape, true, true, false, &size);
    EXPECT_EQ(size, QSizeF(10, 10)); // the action image is drawn at 10 x 10
    EXPECT_TRUE(near(QColor::fromRgba(tinted.pixel(3, 3)), shelltest::greyColor(0.6)));
    EXPECT_EQ(qAlpha(tinted.pixel(3, 5)), 0); // shape and transparency kept
    EXPECT_EQ(QColor::fromRgba(transparent.imageForDrawing(shape, true, false, false).pixel(4, 4)), QColor(Qt::white));

    // Fonts: 11 and 11.5 points of the system font; the transparent cell keeps its own size.
    QFont own;
    own.setPointSizeF(20);
    EXPECT_EQ(transparent.textFont(own).pointSizeF(), 20);
    EXPECT_LT(hud.textFont(own).pointSizeF(), popUp.textFont().pointSizeF());
}

TEST(HudCellsTest, ControlSizeIsAlwaysSmall)
{
    HudButtonCell hud;
    HudPopUpButtonCell popUp;
    hud.setControlSize(HudControlSize::Regular);
    popUp.setControlSize(HudControlSize::Regular);
    EXPECT_EQ(hud.controlSize(), HudControlSize::Small);
    EXPECT_EQ(popUp.controlSize(), HudControlSize::Small);
}

TEST(HudCellsTest, PopUpRectangles)
{
    const QRectF standard(10, 10, 16, 16);
    struct Case {
        HudImagePosition position;
        qreal imageX;
        qreal titleX;
    } cases[] = {
        {HudImagePosition::ImageOnly, 14, 8},  {HudImagePosition::ImageOverlaps, 14, 8},
        {HudImagePosition::ImageAbove, 14, 8}, {HudImagePosition::ImageBelow, 14, 8},
        {HudImagePosition::ImageRight, 13, 8}, {HudImagePosition::ImageLeft, 9, 10},
        {HudImagePosition::NoImage, 9, 8},
    };
    for (const Case &c : cases) {
        const QRectF image = HudPopUpButtonCell::imageRectForBounds(standard, c.position);
        EXPECT_EQ(image, QRectF(c.imageX, 13, 16, 16)) << int(c.position);
        const QRectF title = HudPopUpButtonCell::titleRectForBounds(standard, c.position, false);
        EXPECT_EQ(title, QRectF(c.titleX, 8, 22, 16)) << int(c.position);
    }
    EXPECT_EQ(HudPopUpButtonCell::titleRectForBounds(standard, HudImagePosition::ImageRight, true).x(), 5);
}

TEST(HudCellsTest, ScrollerOrientationAndKnob)
{
    struct Case {
        QRect frame;
        bool vertical;
    } cases[] = {{{0, 0, 12, 200}, true}, {{0, 0, 200, 12}, false}, {{0, 0, 40, 40}, false}};
    for (const Case &c : cases) {
        CustomScroller scroller(c.frame);
        EXPECT_EQ(scroller.isVertical(), c.vertical) << c.frame.width() << "x" << c.frame.height();
        EXPECT_EQ(scroller.value(), 0);
    }
    // Decided once: made tall later, it keeps drawing horizontally.
    CustomScroller wide(QRect(0, 0, 200, 12));
    wide.resize(12, 200);
    EXPECT_FALSE(wide.isVertical());

    // Knob: a page of 100 in a range of 0…300 fills a quarter of the slot, and moves to the end.
    const QRectF slot(0, 0, 12, 200);
    EXPECT_EQ(ScrollerGeometry::knobRect(slot, true, 0, 300, 100, 0), QRectF(0, 0, 12, 50));
    EXPECT_EQ(ScrollerGeometry::knobRect(slot, true, 0, 300, 100, 300), QRectF(0, 150, 12, 50));
    EXPECT_EQ(ScrollerGeometry::knobRect(slot, true, 0, 0, 100, 0), slot); // nothing to scroll
    EXPECT_EQ(ScrollerGeometry::valueForKnobStart(slot, true, 0, 300, 100, 75), 150);
    EXPECT_EQ(ScrollerGeometry::valueForKnobStart(slot, true, 0, 300, 100, 999), 300);

    // Dragging the knob scrolls; the translucent background shows behind the slot.
    CustomScroller scroller(QRect(0, 0, 12, 200));
    scroller.setRange(0, 300);
    scroller.setPageStep(100);
    scroller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroller));
    QTest::mousePress(&scroller, Qt::LeftButton, {}, QPoint(6, 10));
    QTest::mouseMove(&scroller, QPoint(6, 85));
    QTest::mouseRelease(&scroller, Qt::LeftButton, {}, QPoint(6, 85));
    EXPECT_EQ(scroller.value(), 150);
    QTest::mouseClick(&scroller, Qt::LeftButton, {}, QPoint(6, 20)); // above the knob: a page up
    EXPECT_EQ(scroller.value(), 50);
    EXPECT_NEAR(CustomScroller::backgroundColor().alphaF(), 0.555, 0.001);

    // Over black, the edge column (outside the slot picture) shows the translucent grey 0.53.
    QImage over(12, 200, QImage::Format_ARGB32_Premultiplied);
    over.fill(Qt::black);
    scroller.render(&over, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(near(QColor(over.pixel(0, 100)), shelltest::greyColor(0.53 * 0.555), 3));
}

// The arithmetic of the editors over the preview: letter-boxing, motion frames and their
// record values both ways, the frame rules, the bounded clamp and the crop frame's resizing.
#include "inspector/MotionCropGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace motioncrop;

namespace {

::testing::AssertionResult sameRect(const QRectF &a, const QRectF &b, double tolerance = 1e-9)
{
    if (std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance &&
        std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ", " << a.width() << ", " << a.height()
                                         << ") expected (" << b.x() << ", " << b.y() << ", " << b.width() << ", "
                                         << b.height() << ")";
}

} // namespace

TEST(MotionCropGeometry, FitsAProportionCentredInABox)
{
    EXPECT_TRUE(sameRect(fitAspect(QSizeF(800, 600), 1280.0 / 720), QRectF(0, 75, 800, 450)));
    EXPECT_TRUE(sameRect(fitAspect(QSizeF(800, 400), 1280.0 / 720), QRectF((800 - 400 * 16.0 / 9) / 2, 0, 400 * 16.0 / 9, 400)));
    EXPECT_TRUE(fitAspect(QSizeF(0, 400), 1.5).isEmpty());
    EXPECT_TRUE(fitAspect(QSizeF(800, 400), std::nan("")).isEmpty());
}

TEST(MotionCropGeometry, FramesPairTheZoomsCrosswiseBothWays)
{
    // A 4:3 picture in a 16:9 output: the largest output frame is as wide as the picture.
    const QRectF P(100, 0, 400, 300);
    const double a = 16.0 / 9;
    const MotionFrames f = framesFromFraming({0, 0, 1}, {0.5, 0, 0.5}, P, a);
    // Start: centred, the END value's zoom (half the largest size).
    EXPECT_TRUE(sameRect(f.start, QRectF(300 - 100, 150 - 56.25, 200, 112.5)));
    // End: at three quarters of the width, the START value's zoom (the largest size).
    EXPECT_TRUE(sameRect(f.end, QRectF(400 - 200, 150 - 112.5, 400, 225)));

    const auto back = framingFromFrames(f, P, a);
    ASSERT_TRUE(back);
    // Written back crosswise too: the record that was placed.
    EXPECT_NEAR(back->first.dXRatio, 0, 1e-12);
    EXPECT_NEAR(back->first.dZoomRatio, 1, 1e-12);
    EXPECT_NEAR(back->second.dXRatio, 0.5, 1e-12);
    EXPECT_NEAR(back->second.dZoomRatio, 0.5, 1e-12);

    // A portrait picture in the same output: zoom follows the height.
    const QRectF tall(0, 0, 300, 400);
    const MotionFrames g = framesFromFraming({0, 0.25, 0.8}, {0, 0, 0.5}, tall, a);
    EXPECT_NEAR(g.start.width(), 300 * 0.5, 1e-9);
    EXPECT_NEAR(g.end.width(), 300 * 0.8, 1e-9);

    // No picture yet: nothing to write back.
    EXPECT_FALSE(framingFromFrames(f, QRectF(), a));
}

TEST(MotionCropGeometry, MotionFrameRules)
{
    const QSizeF view(640, 360);
    // Dragged far to the left / down: 6 points stay inside.
    EXPECT_TRUE(sameRect(motionOriginRule(QRectF(-900, -900, 100, 50), view), QRectF(-94, -44, 100, 50)));
    EXPECT_TRUE(sameRect(motionOriginRule(QRectF(900, 900, 100, 50), view), QRectF(634, 354, 100, 50)));
    EXPECT_TRUE(sameRect(motionOriginRule(QRectF(10, 10, 100, 50), view), QRectF(10, 10, 100, 50)));
    // The shorter side stops at 12, about the centre.
    EXPECT_TRUE(sameRect(motionSizeRule(QRectF(50, 50, 16, 9), 16.0 / 9), QRectF(58 - 32.0 / 3, 54.5 - 6, 64.0 / 3, 12)));
    EXPECT_TRUE(sameRect(motionSizeRule(QRectF(50, 50, 9, 16), 9.0 / 16), QRectF(54.5 - 6, 58 - 32.0 / 3, 12, 64.0 / 3)));
    // Reshaping keeps the width when the output is at least as wide as the picture.
    EXPECT_TRUE(sameRect(reshapeToAspect(QRectF(0, 0, 160, 90), QRectF(0, 0, 400, 300), 4.0 / 3),
                         QRectF(0, -15, 160, 120)));
    EXPECT_TRUE(sameRect(reshapeToAspect(QRectF(0, 0, 160, 120), QRectF(0, 0, 400, 300), 1.0),
                         QRectF(20, 0, 120, 120)));
}

TEST(MotionCropGeometry, ClampKeepsTheOriginInsideTheLimit)
{
    const QRectF L(10, 20, 200, 100);
    struct Case {
        QRectF proposed, expected;
    } cases[] = {
        {{50, 50, 40, 30}, {50, 50, 40, 30}},     // inside: unchanged
        {{300, 50, 40, 30}, {170, 50, 40, 30}},   // past the right edge: flush with it
        {{50, 300, 40, 30}, {50, 90, 40, 30}},    // past the top
        {{-50, -50, 40, 30}, {10, 20, 40, 30}},   // left and bottom: the origin
        {{50, 50, 300, 30}, {-90, 50, 300, 30}},  // wider than the limit: flush right
    };
    for (const Case &c : cases)
        EXPECT_TRUE(sameRect(clampOrigin(c.proposed, L), c.expected));
    // No limit yet: the frame goes to (-w, -h).
    EXPECT_TRUE(sameRect(clampOrigin(QRectF(30, 30, 40, 30), QRectF()), QRectF(-40, -30, 40, 30)));
}

TEST(MotionCropGeometry, CropResizeSteps)
{
    const QRectF L(-6, -6, 412, 312); // a 400 x 300 picture grown by the handle margin
    const QRectF F(94, 94, 112, 112); // a 100 x 100 crop
    const double r169 = 16.0 / 9;
    struct Case {
        const char *what;
        double dw, dh, ratio;
        bool fixed;
        int stationary;
        QRectF expected;
    } cases[] = {
        {"free corner grows from the lower-left", 10, 4, 1, false, 0, {94, 94, 122, 116}},
        {"free right band: width only", 10, 0, 1, false, 1, {94, 94, 122, 112}},
        {"16:9 corner: +16 wide gives +9 high", 16, 50, r169, true, 0, {94, 94, 128, 121}},
        {"16:9 top band changes nothing", 0, 50, r169, true, 0, {94, 94, 112, 112}},
        {"free shrink stops at 36 x 36", -500, -500, 1, false, 0, {94, 94, 36, 36}},
        {"free shrink from the upper-right corner", -500, -20, 1, false, 2, {170, 114, 36, 92}},
        {"corner past the right edge stops on it", 500, 0, 1, false, 0, {94, 94, 312, 112}},
        // Held at the right edge the height follows (+112.5), which then meets the top edge.
        {"16:9 past the right and top edges", 500, 0, r169, true, 0, {94, 94, 112 + 100 * r169, 212}},
        {"past the left and bottom edges", 500, 500, 1, false, 2, {-6, -6, 212, 212}},
    };
    for (const Case &c : cases) {
        const auto got = cropResize(F, L, c.dw, c.dh, c.ratio, c.fixed, c.stationary);
        ASSERT_TRUE(got) << c.what;
        EXPECT_TRUE(sameRect(*got, c.expected)) << c.what;
    }
    // 16:9 shrinking a 160 x 90 crop: its shorter side stops at 24, the other follows the ratio.
    const auto small = cropResize(QRectF(94, 94, 172, 102), L, -500, 0, r169, true, 0);
    ASSERT_TRUE(small);
    EXPECT_NEAR(small->height(), 36, 1e-9);
    EXPECT_NEAR(small->width(), 12 + 24 * r169, 1e-9);
    // A picture smaller than the minimum: the limit would cut the frame under 36, so the step
    // is refused.
    EXPECT_FALSE(cropResize(QRectF(-6, -6, 36, 36), QRectF(-6, -6, 32, 32), 10, 10, 1, false, 0));
}

TEST(MotionCropGeometry, CropRatioFitKeepsTheCentre)
{
    const QRectF L(-6, -6, 412, 312);
    // A landscape crop keeps its width, then both shrink to fit around the centre.
    const QRectF fitted = cropFitRatio(QRectF(94, 94, 212, 112), L, 16.0 / 9);
    EXPECT_NEAR(fitted.center().x(), 200, 1e-9);
    EXPECT_NEAR(fitted.center().y(), 150, 1e-9);
    EXPECT_NEAR((fitted.width() - 12) / (fitted.height() - 12), 16.0 / 9, 1e-9);
    EXPECT_NEAR(fitted.width() - 12, 200, 1e-9);
    // Near the picture's edge: limited by twice the distance to the nearer side.
    const QRectF edge = cropFitRatio(QRectF(-6, 94, 112, 112), L, 2);
    EXPECT_NEAR(edge.width() - 12, 100, 1e-9);
    EXPECT_NEAR(edge.height() - 12, 50, 1e-9);
}

TEST(MotionCropGeometry, CropRecordFractions)
{
    const QRectF P(10, 20, 400, 200);
    const QRectF K = cropRectFromValues(CropValues{0, 0.25, 0.5, 0.5, 0.25, true}, P);
    EXPECT_TRUE(sameRect(K, QRectF(10, 95, 200, 50)));
    const auto f = cropFractions(K, P);
    ASSERT_TRUE(f);
    EXPECT_NEAR(f->dCenterXRatio, 0.25, 1e-12);
    EXPECT_NEAR(f->dHeightRatio, 0.25, 1e-12);
    EXPECT_FALSE(cropFractions(K, QRectF()));           // no picture
    EXPECT_FALSE(cropFractions(QRectF(10, 10, 0, 0), P)); // an empty crop
}

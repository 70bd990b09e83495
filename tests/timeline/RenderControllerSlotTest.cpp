// The single-slot and title render controllers: eased motion time, the slot's phases, the
// outgoing picture of the transition, clips following their own time, titles at progress time.
#include "PlayControlTestSupport.h"

#include "timeline/render/TextRenderController.h"
#include "timeline/render/UnionRenderController.h"

#include <gtest/gtest.h>

using namespace play_test;

namespace {

MotionTiming timing(double duration, double fadeIn, double fadeOut, double end)
{
    MotionTiming m;
    m.dDuration = duration;
    m.dFadeInDuration = fadeIn;
    m.dFadeOutDuration = fadeOut;
    m.dMotionEndAt = end;
    return m;
}

UnionRenderController controllerFor(const std::shared_ptr<PhotoLineItem> &item, const LibraryScope &scope,
                                     QSizeF size = QSizeF(320, 180))
{
    UnionRenderController controller;
    controller.setORenderController(scope.library());
    controller.setupWith(item, size, 0);
    return controller;
}

} // namespace

TEST(UnionRenderController, EasedMotionTime)
{
    // No easing, end = duration: the eased time is the time itself, frame after frame (an
    // answer a little late by a different amount each frame makes a steady pan jerk).
    const MotionTiming linear = timing(5, 0, 0, 5);
    for (double t : {0.0, 0.3, 1.7, 2.5, 4.2, 4.99})
        EXPECT_NEAR(UnionRenderController::computeTimeFor(t, linear), t, 1e-6) << t;
    for (int frame = 1; frame < 150; ++frame) {
        const double step = UnionRenderController::computeTimeFor(frame / 30.0, linear)
                            - UnionRenderController::computeTimeFor((frame - 1) / 30.0, linear);
        ASSERT_NEAR(step, 1 / 30.0, 1e-6) << "frame " << frame;
    }

    // Ease 1 s each way over 4 s: the middle is found at once, progress one half.
    const MotionTiming eased = timing(4, 1, 1, 4);
    EXPECT_DOUBLE_EQ(UnionRenderController::getVariableFor(2, eased, 0, 1), 0.5);
    EXPECT_DOUBLE_EQ(UnionRenderController::computeTimeFor(2, eased), 2.0);
    // Slow start: less than linear early on.
    EXPECT_LT(UnionRenderController::computeTimeFor(0.5, eased), 0.5);

    // At or past the motion end the end framing holds.
    const MotionTiming early = timing(6, 1, 1, 4);
    EXPECT_DOUBLE_EQ(UnionRenderController::computeTimeFor(4, early), 6);
    EXPECT_DOUBLE_EQ(UnionRenderController::computeTimeFor(5.5, early), 6);
}

TEST(UnionRenderController, TransitionThenMotion)
{
    LibraryScope scope;
    auto photo = makePhoto(kv::Color::rgba(0, 1, 0), 4, 1);
    UnionRenderController controller = controllerFor(photo, scope);
    ASSERT_TRUE(controller.oMotionRenderer());
    ASSERT_TRUE(controller.oTransitionRenderer());
    controller.setupTransitionBackground(kv::Picture(), plain(320, 180, kv::Color::rgba(1, 0, 0)));

    // The transition starts from the outgoing picture and ends at the motion's first frame.
    EXPECT_TRUE(near(pixelAt(controller.snapshotImageAtTime(0), 160, 90), QColor(255, 0, 0)));
    const QColor middle = pixelAt(controller.snapshotImageAtTime(0.5), 160, 90);
    EXPECT_GT(middle.red(), 60);
    EXPECT_GT(middle.green(), 60);
    // At exactly Dt the motion phase shows, at progress 0.
    EXPECT_TRUE(near(pixelAt(controller.snapshotImageAtTime(1.0), 160, 90), QColor(0, 255, 0)));

    // Without an outgoing picture the first slot starts from black.
    controller.setupTransitionBackground(kv::Picture(), kv::Picture());
    EXPECT_TRUE(near(pixelAt(controller.snapshotImageAtTime(0), 160, 90), QColor(0, 0, 0, 255)));

    // A slot without a used transition starts its motion at 0.
    auto plainSlot = makePhoto(kv::Color::rgba(0, 0, 1), 3, 0);
    UnionRenderController direct = controllerFor(plainSlot, scope);
    EXPECT_FALSE(direct.oTransitionRenderer());
    EXPECT_TRUE(near(pixelAt(direct.snapshotImageAtTime(0), 160, 90), QColor(0, 0, 255)));
    direct.clear();
    EXPECT_TRUE(direct.snapshotImageAtTime(1).isNull());
}

TEST(UnionRenderController, MotionRendererKeptWhileTheSizeStays)
{
    LibraryScope scope;
    UnionRenderController controller = controllerFor(makePhoto(kv::Color::white()), scope);
    const auto first = controller.oMotionRenderer();
    controller.setupWith(makePhoto(kv::Color::black()), QSizeF(320, 180), 0);
    EXPECT_EQ(controller.oMotionRenderer(), first);
    controller.setupWith(makePhoto(kv::Color::black()), QSizeF(640, 360), 0);
    EXPECT_NE(controller.oMotionRenderer(), first);
    EXPECT_EQ(controller.oMotionRenderer()->szDisplaySize(), QSizeF(640, 360));
}

TEST(UnionRenderController, ClipPlaysAtItsOwnSpeedWhateverTheEasing)
{
    LibraryScope scope;
    auto movie = std::make_shared<TimeCodedMovie>(6.0);
    auto clip = makeClip(movie, 1.0);
    clip->oMotionItem()->setDFadeInDuration(2);
    clip->oMotionItem()->setDFadeOutDuration(2);
    UnionRenderController controller = controllerFor(clip, scope);
    controller.setupTransitionBackground(kv::Picture(), kv::Picture());
    controller.snapshotImageAtTime(1.0 + 3.0);
    EXPECT_NEAR(movie->decodeTimes().back(), 3.0 + VideoDecoding::kFrameStartTolerance / 1e6, 1e-6);
}

TEST(TextRenderController, TitleRendersAtItsProgress)
{
    LibraryScope scope;
    auto title = makeTitle(QStringLiteral("Hello"), 5);
    TextRenderController controller;
    EXPECT_TRUE(controller.snapshotImageAtTime(1).isNull());
    controller.setORenderController(scope.library());
    controller.setupWith(title, QSizeF(320, 180), 0);
    ASSERT_TRUE(controller.oTextRenderer());

    RenderInfoDic info = title->textRenderInfoDic();
    info.insert(TemplateKeys::RenderingWidth, 320.0);
    info.insert(TemplateKeys::RenderingHeight, 180.0);
    auto reference = scope.library()->textRenderWithInformation(info);
    ASSERT_TRUE(reference);
    reference->setupWith(title, 0);
    const QImage expected = imageOf(reference->snapshotCIImageAtTime(0.5), 320, 180);
    EXPECT_EQ(imageOf(controller.snapshotImageAtTime(2.5), 320, 180), expected);
    EXPECT_NE(imageOf(controller.snapshotImageAtTime(0.1), 320, 180), expected);
}

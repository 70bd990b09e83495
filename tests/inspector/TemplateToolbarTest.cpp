// The category toolbar: presses, releases, the messages to its delegate and its pressed look.
#include "inspector/TemplateButtonBackView.h"
#include "support/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>

namespace {

class RecordingToolbarDelegate : public TemplateButtonBackViewDelegate
{
public:
    QStringList calls;
    void slideQuartzShow(bool shown) override { calls << QStringLiteral("slide:%1").arg(shown); }
    void motionQuartzShow(bool shown) override { calls << QStringLiteral("motion:%1").arg(shown); }
    void transQuartzShow(bool shown) override { calls << QStringLiteral("trans:%1").arg(shown); }
    void textQuartzShow(bool shown) override { calls << QStringLiteral("text:%1").arg(shown); }
};

} // namespace

TEST(TemplateToolbarTest, ClicksPressOneSegmentAtATime)
{
    TemplateButtonBackView toolbar;
    toolbar.resize(200, 24); // wider than the four segments
    RecordingToolbarDelegate delegate;
    toolbar.setDelegate(&delegate);

    const struct
    {
        double x;
        int pressedAfter;
        const char *message; // nullptr: nothing sent
    } clicks[] = {
        {40, 1, "motion:1"},  // x = 40 is the motion segment's left edge
        {130, 3, "text:1"},   // another segment: only the new one is told
        {135, -1, "text:0"},  // the pressed one again releases it
        {160, -1, nullptr},   // right of the segments
        {190, -1, nullptr},
        {5, 0, "slide:1"},
        {85, 2, "trans:1"},
    };
    for (const auto &click : clicks) {
        delegate.calls.clear();
        toolbar.clickAt(QPointF(click.x, 12));
        EXPECT_EQ(toolbar.pressedCategory(), click.pressedAfter) << "x = " << click.x;
        EXPECT_EQ(delegate.calls, click.message ? QStringList{QString::fromLatin1(click.message)} : QStringList())
            << "x = " << click.x;
    }
    // Without a delegate the segments still press and release.
    toolbar.setDelegate(nullptr);
    toolbar.clickAt(QPointF(85, 12));
    EXPECT_EQ(toolbar.pressedCategory(), -1);
}

TEST(TemplateToolbarTest, MousePressOnASegmentAndThePressedLook)
{
    TemplateButtonBackView toolbar;
    toolbar.resize(160, 24);
    RecordingToolbarDelegate delegate;
    toolbar.setDelegate(&delegate);
    toolbar.show();
    QTest::mouseClick(&toolbar, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_EQ(delegate.calls, QStringList{"motion:1"});
    // The segments are toggle buttons for screen readers, at their drawn places.
    const QList<kv::ui::AccessiblePart> parts = toolbar.accessibleParts();
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[1].name, QStringLiteral("Motion Themes"));
    EXPECT_EQ(parts[1].rect, QRect(40, 0, 40, 24));
    EXPECT_TRUE(parts[1].checkable && parts[1].checked);
    EXPECT_FALSE(parts[2].checked);

    const QImage image = shelltest::render(toolbar);
    // Pressed motion: dark ground (0.11); released transition: the toolbar's 0.2.
    EXPECT_TRUE(shelltest::near(shelltest::pixelYUp(image, 44, 2), shelltest::greyColor(0.11), 3));
    EXPECT_TRUE(shelltest::near(shelltest::pixelYUp(image, 84, 2), shelltest::greyColor(0.2), 3));
    // Separators at 40.5, 80.5, 120.5 in grey 15/255.
    EXPECT_TRUE(shelltest::near(shelltest::pixelYUp(image, 120, 12), QColor(15, 15, 15), 3));
}

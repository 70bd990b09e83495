// The window-choice overlay, offscreen: it sits centred on the chosen window, follows it,
// blinks, and its buttons end the choice.
#include "capture/SingleWindowChooseController.h"

#include "support/WidgetTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Stands in for the recorder: it counts the calls, keeps the last answer, and exposes rect so that
// a test can move the window under the overlay.
class FakeChooser : public SingleWindowChooseDelegate {
public:
    QRectF rect{100, 200, 400, 300};
    int chosen = 0;
    int completed = 0;
    bool answer = false;

    void chooseFrontWindow() override { ++chosen; }
    QRectF windowRect() override { return rect; }
    void chooseWindowComplete(bool start) override
    {
        ++completed;
        answer = start;
    }
};

// Runs the event loop for `ms`, calling `probe` after each turn.
void spin(int ms, const std::function<void()> &probe = {})
{
    // processEvents returns once nothing is pending, so the loop keeps turning without sleeping
    // and the probe samples often until the time is up.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (probe)
            probe();
    }
}

QPushButton *button(QWidget &overlay, const QString &text)
{
    // Buttons are found by their visible text, so changing a label makes this return null and the
    // test stop at its ASSERT.
    for (QPushButton *candidate : overlay.findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

TEST(SingleWindowChoose, FollowsTheWindowBlinksAndReportsTheButton)
{
    // The chooser's rectangle is y up while widget geometry is y down, so heights are subtracted
    // from the screen height.
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    for (const bool start : {true, false}) {
        SCOPED_TRACE(start);
        FakeChooser chooser;
        SingleWindowChooseController overlay(&chooser);
        overlay.chooseWindow();
        ASSERT_TRUE(overlay.isVisible());
        // Centred on the window: (300, 350) y up.
        EXPECT_NEAR(overlay.geometry().center().x(), 300, 1);
        EXPECT_NEAR(overlay.geometry().center().y(), screenHeight - 350, 1);
        // The overlay is not told of the move; it has to ask windowRect again. The new centre is x
        // = 600 + 400 / 2 = 800.
        chooser.rect.moveTo(600, 100); // the front window moved
        double lowest = 1.0;
        bool blinked = false;
        // Blinking is transient, so the lowest opacity and any glint are gathered over the whole
        // 1200 ms; a single look could fall between blinks.
        spin(1200, [&] {
            lowest = std::min(lowest, overlay.windowOpacity());
            blinked = blinked || overlay.isGlint();
        });
        EXPECT_NEAR(overlay.geometry().center().x(), 800, 1);
        EXPECT_GE(chooser.chosen, 5);
        EXPECT_TRUE(blinked);
        EXPECT_LT(lowest, 0.8);

        QPushButton *pressed = button(overlay, start ? QStringLiteral("Start Recording") : QStringLiteral("Cancel"));
        ASSERT_TRUE(pressed);
        pressed->click();
        EXPECT_FALSE(overlay.isVisible());
        EXPECT_EQ(chooser.completed, 1);
        EXPECT_EQ(chooser.answer, start);
        // Counted after the click. At least five calls in 1200 ms is roughly one per 240 ms, so a
        // timer still running would be expected to show within the next 300 ms.
        const int chosen = chooser.chosen;
        spin(300);
        EXPECT_EQ(chooser.chosen, chosen) << "a closed overlay stops following";
    }
}

TEST(ScreenshotTest, SingleWindowChooseWnd)
{
    FakeChooser chooser;
    SingleWindowChooseController overlay(&chooser);
    shelltest::checkScreenshot(overlay, QStringLiteral("SingleWindowChooseWnd.png"));
}

} // namespace

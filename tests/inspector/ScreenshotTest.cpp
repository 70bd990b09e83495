// Screenshots of the template browser's tabs and of the template pane with its toolbar
// (docs/screenshots; written by scripts/screenshots.sh).
#include "conversion/OperationThreadQueue.h"
#include "inspector/QuartzPreviewController.h"
#include "inspector/TemplatePaneView.h"
#include "support/WidgetTestSupport.h"
#include "timeline/render/RenderController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

// Renders the browser once per tab, then the pane with one tile in mid-preview, and hands each
// widget to checkScreenshot under a fixed file name. Both tests give their widgets a frame queue
// of their own, declared first so that it outlives them.
TEST(ScreenshotTest, TemplateBrowserTabs)
{
    OperationThreadQueue queue;
    QuartzPreviewController browser(RenderController::create(), nullptr, &queue);
    browser.resize(330, 420);
    browser.show();
    const struct
    {
        int type;
        const char *name;
    } tabs[] = {{0, "template-browser-slideshow.png"},
                {1, "template-browser-motion.png"},
                {3, "template-browser-transition.png"},
                {4, "template-browser-text.png"}};
    for (const auto &tab : tabs) {
        // Without animation the tab is in place at once, so no picture catches a slide.
        browser.showType(tab.type, false);
        shelltest::checkScreenshot(browser, QString::fromLatin1(tab.name));
    }
}

TEST(ScreenshotTest, TemplatePaneWithAPreviewRunning)
{
    OperationThreadQueue queue;
    TemplatePaneView pane(RenderController::create(), nullptr, &queue);
    pane.resize(340, 460);
    pane.show();
    pane.toolbar()->clickAt(QPointF(85, 5)); // the transition tab
    // The first tile previews its template half way through.
    QuartzPreviewView *tile = pane.browser()->tilesOfType(3).front();
    pane.browser()->didEnterQuartzPreview(tile);
    // 45 ticks of 1/30 s reach 1.5 s of the tile's 3 s.
    for (int i = 0; i < 45; ++i) {
        tile->tick();
        // A tile asks for nothing while a frame is outstanding, so each one is finished and its
        // posted reply delivered before the next tick.
        queue.waitUntilAllOperationsAreFinished();
        QCoreApplication::processEvents();
    }
    shelltest::checkScreenshot(pane, QStringLiteral("template-pane-transition-preview.png"));
    pane.browser()->didExitQuartzPreview(tile);
}

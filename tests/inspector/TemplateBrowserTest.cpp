// The template browser over the shipped template library: tabs and their slides, live previews
// on a frame queue of the test's own (so a slow frame can be staged), drag payloads, reflow.
#include "conversion/OperationThreadQueue.h"
#include "inspector/QuartzPreviewController.h"
#include "inspector/TemplatePaneView.h"
#include "timeline/model/TemplateDragPayload.h"
#include "timeline/render/RenderController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace {

std::shared_ptr<const RenderController> library()
{
    static const std::shared_ptr<const RenderController> shared = RenderController::create();
    return shared;
}

// Holds the frame queue until released, as a slow renderer would.
class QueueGate
{
public:
    void close(OperationThreadQueue &queue)
    {
        queue.addOperation([this] {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return open_; });
        });
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Lets the queued work end, then runs the replies it posted back. No timer runs meanwhile, so
// no tile asks for another picture before the checks that follow.
void settle(OperationThreadQueue &queue)
{
    queue.waitUntilAllOperationsAreFinished();
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(TemplateBrowserTest, TabsHoldTheLibraryInOrder)
{
    OperationThreadQueue queue;
    QuartzPreviewController browser(library(), nullptr, &queue);
    browser.resize(330, 420);
    EXPECT_EQ(browser.enumQuartzType(), 0);
    for (int type : {0, 1, 3, 4}) {
        const auto items = library()->quartzItemsOfQuartzType(type);
        const auto tiles = browser.tilesOfType(type);
        ASSERT_EQ(tiles.size(), items.size()) << "type " << type;
        ASSERT_FALSE(tiles.isEmpty());
        EXPECT_EQ(tiles.front()->strTitle(), items.front()->strQuartzName());
        EXPECT_TRUE(tiles.front()->bCanPreview);
        EXPECT_EQ(tiles.front()->dBestDuration, type == 0 ? items.front()->dBestDuration() : (type == 4 ? 6.0 : 3.0));
    }
    EXPECT_TRUE(browser.tilesOfType(2).isEmpty()); // subtitles have no tab

    // No library: empty tabs, no crash.
    QuartzPreviewController empty(nullptr, nullptr, &queue);
    EXPECT_TRUE(empty.tilesOfType(1).isEmpty());
}

TEST(TemplateBrowserTest, SlideDirectionFollowsTheTypeOrder)
{
    OperationThreadQueue queue;
    QuartzPreviewController browser(library(), nullptr, &queue);
    browser.resize(330, 420);
    browser.show();
    const int W = browser.tabViewOfType(0)->parentWidget()->width();

    browser.showType(0, true); // the tab shown: nothing
    EXPECT_FALSE(browser.isSliding());

    // Slideshow to text: the old tab leaves to the left, the new one comes from the right.
    browser.quartzTextWithAnimation(true);
    ASSERT_TRUE(browser.isSliding());
    EXPECT_EQ(browser.enumQuartzType(), 4);
    EXPECT_EQ(browser.tabViewOfType(4)->x(), W);
    browser.finishSlide();
    EXPECT_EQ(browser.tabViewOfType(4)->x(), 0);
    EXPECT_TRUE(browser.tabViewOfType(4)->isVisible());
    EXPECT_TRUE(browser.tabViewOfType(0)->isHidden());

    // Text to motion: the opposite way.
    browser.quartzMotionWithAnimation(true);
    EXPECT_EQ(browser.tabViewOfType(1)->x(), -W);
    browser.finishSlide();
    browser.quartzTransitionWithAnimation(false);
    EXPECT_FALSE(browser.isSliding());
    EXPECT_EQ(browser.enumQuartzType(), 3);
    EXPECT_TRUE(browser.tabViewOfType(1)->isHidden());
}

TEST(TemplateBrowserTest, GridReflowsOnResize)
{
    OperationThreadQueue queue;
    QuartzPreviewController browser(library(), nullptr, &queue);
    browser.show();
    const auto tiles = browser.tilesOfType(3);
    ASSERT_GE(tiles.size(), 7);
    const auto columns = [&] {
        return int(std::count_if(tiles.begin(), tiles.end(), [&](auto *t) { return t->y() == tiles[0]->y(); }));
    };
    browser.resize(330, 420);
    EXPECT_EQ(columns(), 3);
    EXPECT_EQ(tiles[3]->y(), tiles[0]->y() + 105); // the next row starts after three tiles
    browser.resize(640, 420);
    EXPECT_EQ(columns(), 6); // the hidden tab reflowed too
    // Centred: as much room left of the first tile as right of the last in the row.
    const int rowWidth = browser.scrollAreaOfType(3)->widget()->width();
    EXPECT_NEAR(tiles[0]->x(), rowWidth - (tiles[5]->x() + tiles[5]->width()), 8);
    browser.resize(60, 420); // narrower than a cell: one column, no crash
    EXPECT_EQ(columns(), 1);
    EXPECT_EQ(tiles[1]->x(), tiles[0]->x());
}

TEST(TemplateBrowserTest, LivePreviewFramesAndNoStaleFrameFromASlowRenderer)
{
    OperationThreadQueue queue;
    QuartzPreviewController browser(library(), nullptr, &queue);
    browser.resize(330, 420);
    const auto tiles = browser.tilesOfType(3);
    ASSERT_GE(tiles.size(), 2);
    QuartzPreviewView *a = tiles[0], *b = tiles[1];

    // A plain preview: the frame comes back 100 x 75 and the tile may ask again.
    browser.didEnterQuartzPreview(a);
    ASSERT_TRUE(browser.hasCurrentRenderer());
    a->tick();
    settle(queue);
    ASSERT_FALSE(a->renderingImage().isNull());
    EXPECT_EQ(a->renderingImage().size(), QSize(100, 75));
    EXPECT_TRUE(a->canRender());
    const qint64 firstFrame = a->renderingImage().cacheKey();

    // The frame thread is busy while A asks; B is entered before A's request runs.
    QueueGate gate;
    gate.close(queue);
    a->tick();
    EXPECT_FALSE(a->canRender());
    browser.didEnterQuartzPreview(b); // stops A, takes over the one renderer
    EXPECT_FALSE(a->isPreviewing());
    b->tick();
    gate.open();
    settle(queue);
    // A's late request drew nothing with B's renderer, and completed.
    EXPECT_TRUE(a->canRender());
    EXPECT_EQ(a->renderingImage().cacheKey(), firstFrame);
    a->startPreviewing(); // a preview starts clean, never with an old frame
    EXPECT_TRUE(a->renderingImage().isNull());
    a->stopPreviewing();
    ASSERT_FALSE(b->renderingImage().isNull());

    browser.didExitQuartzPreview(b);
    EXPECT_FALSE(browser.hasCurrentRenderer());
    EXPECT_FALSE(b->isPreviewing());
}

TEST(TemplateBrowserTest, AFrameOutstandingWhenTheBrowserGoesIsDropped)
{
    OperationThreadQueue queue;
    QueueGate gate;
    {
        QuartzPreviewController browser(library(), nullptr, &queue);
        QuartzPreviewView *tile = browser.tilesOfType(1).front();
        browser.didEnterQuartzPreview(tile);
        gate.close(queue);
        tile->tick();
    }
    gate.open();
    settle(queue); // must not touch the destroyed browser or tile
    SUCCEED();
}

TEST(TemplateBrowserTest, DragPayloadNamesTheTileTemplate)
{
    OperationThreadQueue queue;
    QuartzPreviewController browser(library(), nullptr, &queue);
    for (int type : {0, 1, 3, 4}) {
        QuartzPreviewView *tile = browser.tilesOfType(type).back();
        const auto payload = TemplateDragPayload::decode(browser.getQuartzInformationOf(tile));
        ASSERT_TRUE(payload) << "type " << type;
        EXPECT_EQ(payload->enumQuartzType, type);
        EXPECT_EQ(payload->strQuartzName, tile->strTitle());
        const auto info = payload->resolve([](int t, const QString &name) {
            return library()->informationOfQuartzTypeQuartzName(t, name);
        });
        EXPECT_TRUE(info) << "type " << type;
    }
}

TEST(TemplateBrowserTest, PreviewInputsBySampleKind)
{
    OperationThreadQueue queue;
    QuartzPreviewController browser(library(), nullptr, &queue);
    const QVariantMap slideshow = browser.previewInputs(0, {{TemplateKeys::BestCount, 4}});
    const QVariantList images = slideshow.value("Images").toList();
    ASSERT_EQ(images.size(), 4); // Preview0.jpg … Preview3.jpg
    EXPECT_FALSE(images[3].toMap().value("Image").value<QImage>().isNull());
    EXPECT_EQ(slideshow.value("Time").toDouble(), 0.0);
    const QVariantMap transition = browser.previewInputs(3, {});
    EXPECT_TRUE(transition.contains("ImageA") && transition.contains("ImageB"));
    const QVariantMap motion = browser.previewInputs(
        1, {{TemplateKeys::DefaultArguments, QVariantMap{{TemplateKeys::FromInfo, QVariantMap{{"X", 0.5}}}}}});
    EXPECT_TRUE(motion.contains("Image") && motion.contains("FromInfo"));
    EXPECT_FALSE(motion.contains("ToInfo")); // absent: the composition keeps its default
    EXPECT_EQ(browser.previewInputs(4, {}).keys(), QStringList{"Time"});
}

TEST(TemplateBrowserTest, PaneShowsTheBrowserWhileASegmentIsPressed)
{
    OperationThreadQueue queue;
    TemplatePaneView pane(library(), nullptr, &queue);
    QList<QPair<int, bool>> heard;
    pane.setCategoryListener([&](int category, bool shown) { heard.push_back({category, shown}); });
    EXPECT_FALSE(pane.isBrowserShown());
    pane.toolbar()->clickAt(QPointF(85, 5)); // transition
    EXPECT_TRUE(pane.isBrowserShown());
    EXPECT_EQ(pane.browser()->enumQuartzType(), 3);
    EXPECT_FALSE(pane.browser()->isSliding()); // the pane was hidden: no slide
    pane.toolbar()->clickAt(QPointF(125, 5)); // text, while shown: slides
    EXPECT_TRUE(pane.browser()->isSliding());
    EXPECT_EQ(pane.browser()->enumQuartzType(), 4);
    pane.toolbar()->clickAt(QPointF(125, 5));
    EXPECT_FALSE(pane.isBrowserShown());
    EXPECT_EQ(heard, (QList<QPair<int, bool>>{{2, true}, {3, true}, {3, false}}));
}

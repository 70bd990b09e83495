// The template tile on its own: rectangles, the preview clock, one request in flight, stale
// frames dropped by generation, the drag grab point and the pointer flags.
#include "inspector/QuartzPreviewView.h"
#include "support/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFileInfo>

#include <vector>

namespace {

class RecordingTileDelegate : public QuartzPreviewViewDelegate
{
public:
    std::vector<FrameRequest> requests;
    int entered = 0, exited = 0;
    void didEnterQuartzPreview(QuartzPreviewView *tile) override
    {
        ++entered;
        tile->startPreviewing();
    }
    void didExitQuartzPreview(QuartzPreviewView *tile) override
    {
        ++exited;
        tile->stopPreviewing();
    }
    void makeQuartzRendererImageOf(QuartzPreviewView *, const FrameRequest &request) override { requests.push_back(request); }
};

QImage solid(const QColor &color, QSize size = QSize(100, 75))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

void enter(QuartzPreviewView &tile)
{
    QEnterEvent event(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&tile, &event);
}

void leave(QuartzPreviewView &tile)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&tile, &event);
}

} // namespace

TEST(TemplateTileTest, RectanglesWithAndWithoutTitle)
{
    EXPECT_EQ(QuartzPreviewView::viewSizeWithTitleOrNot(true), QSize(100, 105));
    EXPECT_EQ(QuartzPreviewView::viewSizeWithTitleOrNot(false), QSize(100, 75));
    QuartzPreviewView tile;
    tile.resize(100, 105);
    tile.initInterfaceWithTitle(QStringLiteral("A Template Name Far Wider Than The Tile.qtz"));
    EXPECT_EQ(tile.imageRect(), QRectF(0, 0, 100, 78)); // 105 x 0.75 = 78.75, cut
    // The title overhangs both edges equally and is never shortened.
    EXPECT_GT(tile.nameRect().width(), 100);
    EXPECT_NEAR(-tile.nameRect().left(), tile.nameRect().right() - 100, 1e-6);
    tile.initInterfaceWithoutTitle();
    EXPECT_EQ(tile.imageRect(), QRectF(0, 0, 100, 105));
    EXPECT_TRUE(tile.nameRect().isNull());
}

TEST(TemplateTileTest, ClockTimesWrapAndTypes)
{
    const struct
    {
        const char *label;
        int type;
        double duration, ratio;
        int ticks;
        double lastTime; // the time argument of the last request
    } cases[] = {
        {"first tick of a 3 s motion", 1, 3, 1, 1, 1.0 / 90},
        {"a slideshow asks in seconds", 0, 4, 2, 3, 0.2},
        {"a slideshow with no duration shows its first frame", 0, 0, 2, 5, 0},
        {"exactly the loop length is rendered", 1, 1.0 / 15, 1, 2, 1.0},
        {"past the loop length wraps to 0", 1, 1.0 / 15, 1, 3, 0},
    };
    for (const auto &c : cases) {
        QuartzPreviewView tile;
        RecordingTileDelegate delegate;
        tile.oDelegate = &delegate;
        tile.enumQuartzType = c.type;
        tile.dBestDuration = c.duration;
        tile.dTimeRatio = c.ratio;
        tile.startPreviewing();
        for (int i = 0; i < c.ticks; ++i) {
            tile.tick();
            tile.deliverPreviewFrame(tile.renderGeneration(), QImage()); // complete each request
        }
        ASSERT_EQ(delegate.requests.size(), size_t(c.ticks)) << c.label;
        EXPECT_NEAR(delegate.requests.back().time, c.lastTime, 1e-9) << c.label;
    }
}

TEST(TemplateTileTest, OneRequestInFlightAndStaleFramesDropped)
{
    QuartzPreviewView tile;
    RecordingTileDelegate delegate;
    tile.oDelegate = &delegate;
    tile.enumQuartzType = 3;
    tile.dBestDuration = 3;
    tile.setThumbnail(solid(Qt::blue));
    tile.startPreviewing();
    const quint64 first = tile.renderGeneration();
    tile.tick();
    tile.tick(); // the first is outstanding: the clock runs on, nothing is asked
    tile.tick();
    EXPECT_EQ(delegate.requests.size(), 1u);
    EXPECT_NEAR(tile.currentTime(), 3 * QuartzPreviewView::kTickSeconds, 1e-9);
    EXPECT_FALSE(tile.canRender());

    // Stopped and restarted before the frame came: the late frame belongs to the old preview.
    tile.stopPreviewing();
    tile.startPreviewing();
    EXPECT_NE(tile.renderGeneration(), first);
    tile.deliverPreviewFrame(first, solid(Qt::red));
    EXPECT_TRUE(tile.renderingImage().isNull());
    EXPECT_TRUE(tile.canRender()); // the request is complete either way

    tile.tick();
    tile.deliverPreviewFrame(delegate.requests.back().generation, solid(Qt::green));
    EXPECT_EQ(tile.renderingImage().pixelColor(5, 5), QColor(Qt::green));

    // Drawn: the live frame while previewing, the thumbnail again after the stop.
    tile.resize(100, 75);
    tile.initInterfaceWithoutTitle();
    EXPECT_TRUE(shelltest::near(shelltest::pixelYUp(shelltest::render(tile), 50, 40), QColor(Qt::green)));
    tile.stopPreviewing();
    EXPECT_TRUE(shelltest::near(shelltest::pixelYUp(shelltest::render(tile), 50, 40), QColor(Qt::blue)));
    // A frame after the stop is not taken.
    tile.deliverPreviewFrame(tile.renderGeneration(), solid(Qt::yellow));
    EXPECT_EQ(tile.renderingImage().pixelColor(5, 5), QColor(Qt::green));
}

TEST(TemplateTileTest, PointerFlagsAndNoneLook)
{
    QuartzPreviewView tile;
    tile.resize(100, 75);
    tile.initInterfaceWithoutTitle();
    RecordingTileDelegate delegate;
    tile.oDelegate = &delegate;

    enter(tile); // previews disabled: nothing
    EXPECT_EQ(delegate.entered, 0);
    EXPECT_FALSE(tile.didEnter());

    tile.bCanPreview = true;
    enter(tile);
    enter(tile); // a second entry without an exit is ignored
    EXPECT_EQ(delegate.entered, 1);
    EXPECT_TRUE(tile.isPreviewing());
    EXPECT_EQ(tile.cursor().shape(), Qt::OpenHandCursor);

    // The "NONE" look still asks for frames but keeps showing NONE (no black picture).
    tile.switchToCustomType(true);
    tile.tick();
    EXPECT_EQ(delegate.requests.size(), 1u);
    tile.deliverPreviewFrame(tile.renderGeneration(), solid(Qt::red));
    const QImage none = shelltest::render(tile);
    EXPECT_NE(shelltest::pixelYUp(none, 50, 37), QColor(Qt::red));

    leave(tile);
    EXPECT_EQ(delegate.exited, 1);
    EXPECT_FALSE(tile.isPreviewing());

    // A picker's tile (not draggable) never shows the hand.
    QuartzPreviewView picker;
    picker.bCanPreview = true;
    picker.bCanBeDragged = false;
    enter(picker);
    EXPECT_NE(picker.cursor().shape(), Qt::OpenHandCursor);
}

TEST(TemplateTileTest, DragImageAndGrabPoint)
{
    QuartzPreviewView tile;
    tile.makeDraggedImageOfAlpha(0.5); // no thumbnail: nothing
    EXPECT_TRUE(tile.draggedImage().isNull());
    tile.setThumbnail(solid(Qt::white, QSize(160, 120)));
    tile.makeDraggedImageOfAlpha(7); // clamped to 1
    EXPECT_EQ(qAlpha(tile.draggedImage().pixel(3, 3)), 255);
    tile.makeDraggedImageOfAlpha(0.5);
    EXPECT_NEAR(qAlpha(tile.draggedImage().pixel(3, 3)), 128, 1);

    // Grabbed at the picture's top right corner: the image's top right corner is under the pointer.
    const QRectF picture(0, 0, 94, 74);
    EXPECT_EQ(QuartzPreviewView::dragHotSpot(QPoint(94, 0), picture, QSize(160, 120)), QPoint(160, 0));
    EXPECT_EQ(QuartzPreviewView::dragHotSpot(QPoint(47, 37), picture, QSize(160, 120)), QPoint(80, 60));
    EXPECT_EQ(QuartzPreviewView::dragHotSpot(QPoint(5, 5), QRectF(), QSize(160, 120)), QPoint());
}

// Renders the main window's views with real content into docs/screenshots, so a reviewer can
// look at them. With KORVANE_UPDATE_SCREENSHOTS=1 (scripts/screenshots.sh) the pictures are
// written; otherwise each rendering is compared loosely with the stored one (fonts and
// antialiasing may differ slightly between machines).
#include "shell/GuideViewItem.h"
#include "shell/HudCells.h"
#include "shell/PlayShowView.h"
#include "shell/SliderBarView.h"
#include "shell/TimeShowView.h"
#include "shell/WindowBackViews.h"

#include "support/WidgetTestSupport.h"
#include "platform/picture/RasterBoundary.h"
#include "platform/ui/UiGeometry.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>

namespace {

using shelltest::checkScreenshot;

// A y-up frame in a parent of the given height.
void place(QWidget *widget, const QRectF &yUp, qreal parentHeight)
{
    // Qt counts y from the top, so the frame is flipped within its parent: the title bar at y 616,
    // 24 high, in a height of 640 lands at top 640 - 616 - 24 = 0.
    widget->setGeometry(kv::ui::flipRect(yUp, parentHeight).toRect());
}

void fillWindow(QWidget &window, const QSize &size, const QColor &background)
{
    window.resize(size);
    QPalette palette;
    palette.setColor(QPalette::Window, background);
    window.setPalette(palette);
    // QWidget::render without its window background flag paints the palette colour only if the
    // widget fills its own background.
    window.setAutoFillBackground(true);
}

// A preview frame: a sky, a sun and hills, drawn at 640 x 360.
kv::Picture previewFrame()
{
    // A new QImage holds undefined pixels; the sky is filled over the full rectangle first, so
    // none of them remain.
    QImage image(640, 360, QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(240, 180, 120));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 230, 150));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(460, 150), 50, 50);
    painter.setBrush(QColor(40, 90, 50));
    // The centre lies below the picture's last row: 420 - 150 puts the hilltop at y 270, and the
    // rest of the ellipse is clipped away.
    painter.drawEllipse(QPointF(150, 420), 320, 150);
    painter.setBrush(QColor(60, 120, 60));
    painter.drawEllipse(QPointF(520, 440), 300, 140);
    // The painter has to let go of the image before its pixels are handed on.
    painter.end();
    return kv::pictureFromQImage(image);
}

} // namespace

// Stacks the views in y-up bands that fill the 640 points: bottom bar 0 to 24, timeline 24 to 260,
// middle bar 260 to 300, media and play areas 300 to 616, title 616 to 640. Changing one height
// means moving its neighbours. The views are children of the window, which deletes them.
TEST(ScreenshotTest, MainWindowViews)
{
    constexpr int W = 960, H = 640;
    QWidget window;
    window.resize(W, H);

    auto *title = new WndTitleBackView(&window);
    place(title, QRectF(0, H - 24, W, 24), H);
    title->setWndTitle(QStringLiteral("Korvane Studio - Summer Trip"));

    // Left: the media source pane with its tab bar, one tab chosen.
    auto *media = new MediaSourceBackView(&window);
    place(media, QRectF(0, 300, 260, H - 24 - 300), H);
    auto *tabs = new TopMediaBackView(media);
    // The pane's height is read after it has been placed, when it is 316. The tab bar's y is then
    // 286, which flips to the pane's top edge.
    place(tabs, QRectF(0, media->height() - 30, 260, 30), media->height());
    const char *tabTitles[] = {"Photos", "Videos", "Music", "Record"};
    for (int i = 0; i < 4; ++i) {
        auto *tab = new TopItemBackView(tabs);
        // A step of 62 leaves 4 points between tabs 58 wide; the fourth starts at 192 and ends at
        // 250, inside the pane's 260.
        tab->setGeometry(6 + i * 62, 4, 58, 22);
        tab->setIsChoose_(i == 0);
        auto *label = new HudButton(QString::fromLatin1(tabTitles[i]), tab, std::make_unique<CustomTransparentButtonCell>());
        label->setGeometry(0, 0, 58, 22);
        label->setFlat(true);
    }

    // Right: the play area with the preview and the time display.
    auto *play = new PlayAreaBackView(&window);
    place(play, QRectF(260, 300, W - 260, H - 24 - 300), H);
    auto *preview = new PlayShowView(play);
    // Centred in the 700 wide play area, at x 110. 480 x 270 has the proportions of the 640 x 360
    // frame, so the picture needn't be distorted to fill it.
    preview->setGeometry((play->width() - 480) / 2, 4, 480, 270);
    preview->setImageShow(previewFrame());
    auto *time = new TimeShowView(play);
    // The preview ends at 274, so this leaves a gap of 2 and ends at 316, exactly the height of
    // the play area.
    time->setGeometry((play->width() - 200) / 2, 276, 200, 40);
    // 3725.5 s is 1 hour, 2 minutes and 5.5 seconds, shown as 01:02:05.50, so most digits differ
    // from zero.
    time->setShowTime(3725.5f);

    // Middle bar with HUD buttons.
    auto *mid = new MidControlBackView(&window);
    place(mid, QRectF(0, 260, W, 40), H);
    auto *edit = new HudButton(QStringLiteral("Edit"), mid);
    edit->setGeometry(12, 9, 80, 22);
    auto *importButton = new HudButton(QStringLiteral("Import"), mid);
    importButton->setGeometry(100, 9, 90, 22);
    auto *disabled = new HudButton(QStringLiteral("Export"), mid);
    disabled->setGeometry(W - 100, 9, 88, 22);
    disabled->setEnabled(false);
    auto *size = new HudPopUpButton(mid);
    size->addItems({QStringLiteral("Custom..."), QStringLiteral("1280*720"), QStringLiteral("1920*1080")});
    size->setCurrentIndex(1);
    size->setGeometry(W - 230, 9, 120, 22);

    // The timeline: rows behind, the header column at the left, the bar across.
    auto *timeline = new TimeLineBackView(&window);
    place(timeline, QRectF(0, 24, W, 236), H);
    auto *header = new TimeLeftSortBackView(timeline);
    header->setGeometry(0, 0, 58, 236);
    auto *content = new QWidget(timeline);
    content->setGeometry(58, 0, W - 58, 236);
    // Unlike the widgets around it, the controller is a local object. It lives until the test
    // ends, past the screenshot, and is destroyed before the window, which was declared earlier.
    SliderBarViewController bar(QRectF(0, 0, W - 58, 236), content);
    // The position counts from the content view, which starts at 58, so the line stands near x 298
    // of the timeline.
    bar.setPlayPixel_(240);

    auto *bottom = new BottomBackView(&window);
    place(bottom, QRectF(0, 0, W, 24), H);
    auto *scroller = new CustomScroller(QRect(70, 6, 400, 12), bottom);
    scroller->setRange(0, 200);
    scroller->setPageStep(100);
    scroller->setValue(60);

    checkScreenshot(window, QStringLiteral("main-window-views.png"));
}

TEST(ScreenshotTest, StartGuideTiles)
{
    QWidget window;
    fillWindow(window, QSize(480, 330), kv::ui::grey(0.5));
    const char *texts[][2] = {{"Photo To Movie", "Create photo slideshow, convert photos to movie "},
                              {"Make A DVD", "Burn your movies and slideshows to a video DVD"},
                              {"Record", "Record your voice, your screen or your camera"}};
    for (int i = 0; i < 3; ++i) {
        auto *tile = new GuideViewItem(&window);
        // The tiles start at y 20, 120 and 220 with 20 between them, and the last ends at 300 of
        // the window's 330.
        tile->setGeometry(20, 20 + i * 100, 440, 80);
        tile->setStrTitile(QString::fromUtf8(texts[i][0]));
        tile->setStrDescription(QString::fromUtf8(texts[i][1]));
        if (i == 1) {
            // No real pointer is involved, so the middle tile gets its enter event by hand and the
            // picture shows a hovered tile between two plain ones. Local (5, 5) is (25, 125) in
            // the window because this tile starts at (20, 120). sendEvent delivers at once, before
            // the rendering, and leaves the event to the caller, so it can live on the stack.
            QEnterEvent enter(QPointF(5, 5), QPointF(25, 125), QPointF(25, 125));
            QApplication::sendEvent(tile, &enter);
        }
    }
    checkScreenshot(window, QStringLiteral("start-guide-tiles.png"));
}

// Puts the controls side by side in their different states, so that one picture covers normal,
// pressed, disabled, pop-up and pull-down drawing, both scroller directions and the time display.
TEST(ScreenshotTest, HudControls)
{
    QWidget window;
    fillWindow(window, QSize(420, 200), kv::ui::grey(0.2));
    auto *normal = new HudButton(QStringLiteral("Normal"), &window);
    normal->setGeometry(20, 20, 110, 22);
    auto *pressed = new HudButton(QStringLiteral("Pressed"), &window);
    pressed->setGeometry(150, 20, 110, 22);
    // Sets the pressed look directly; no mouse press is sent, so nothing has to be released
    // afterwards.
    pressed->setDown(true);
    auto *off = new HudButton(QStringLiteral("Disabled"), &window);
    off->setGeometry(280, 20, 110, 22);
    off->setEnabled(false);
    auto *transparentOff = new HudButton(QStringLiteral("Never dimmed"), &window,
                                         std::make_unique<CustomTransparentButtonCell>());
    transparentOff->setGeometry(20, 60, 130, 22);
    // Disabled like the button above but drawn by the other cell, so the picture shows how the two
    // treat the same state.
    transparentOff->setEnabled(false);
    auto *popUp = new HudPopUpButton(&window);
    popUp->addItems({QStringLiteral("1280*720"), QStringLiteral("1920*1080")});
    popUp->setGeometry(170, 60, 110, 22);
    auto *pullDown = new HudPopUpButton(&window);
    pullDown->addItem(QStringLiteral("Share"));
    pullDown->setPullsDown(true);
    pullDown->setGeometry(300, 60, 100, 22);
    auto *horizontal = new CustomScroller(QRect(20, 110, 300, 12), &window);
    horizontal->setRange(0, 100);
    horizontal->setPageStep(50);
    horizontal->setValue(30);
    auto *vertical = new CustomScroller(QRect(360, 100, 12, 90), &window);
    vertical->setRange(0, 100);
    vertical->setPageStep(30);
    // The value equals the range's maximum, so this scroller shows the end position while the
    // horizontal one stands at 30 of 100.
    vertical->setValue(100);
    auto *time = new TimeShowView(&window);
    time->setGeometry(20, 140, 200, 40);
    // 12 x 3600 + 34 x 60 + 56.25 gives 12:34:56.25, eight digits of which only one repeats a
    // neighbour's value nowhere side by side.
    time->setShowTime(45296.25f);
    checkScreenshot(window, QStringLiteral("hud-controls.png"));
}

/*
 * Checks the interface helpers that stand between y-up geometry and Qt: coordinate flips,
 * painting, image lookup, file panel requests, window and popover placement, and guards for
 * re-entry and focus. Painting is tested by drawing into small images and reading single pixels
 * back. Placement is tested as arithmetic on rectangles before a live popover is shown and closed.
 * The live widgets need a QApplication that exists before the tests start. The panel test swaps
 * the current service and puts the default back afterwards.
 */
#include "platform/ui/Display.h"
#include "platform/ui/FocusGuard.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/OpenPanelService.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ReentryGuard.h"
#include "platform/ui/UiDrawing.h"
#include "platform/ui/UiGeometry.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <functional>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::ui;

TEST(UiLayerTest, YUpConversion)
{
    // A 20-high rectangle at y 10 in a 100-high view has its top edge at Qt's y 70.
    EXPECT_EQ(flipRect(QRectF(5, 10, 30, 20), 100), QRectF(5, 70, 30, 20));
    // The flip is its own inverse: 100 - 70 - 20 = 10.
    EXPECT_EQ(flipRect(flipRect(QRectF(5, 10, 30, 20), 100), 100), QRectF(5, 10, 30, 20));
    EXPECT_EQ(flipPoint(QPointF(3, 0), 50), QPointF(3, 50));
    // A point flips as height - y, here 50 - 14.5 = 35.5, with no height of its own to take off.
    // An offset has no position, so only the sign of its y changes.
    EXPECT_EQ(flipPoint(QPointF(3, 14.5), 50), QPointF(3, 35.5));
    EXPECT_EQ(flipOffset(QPointF(0.5, 0.5)), QPointF(0.5, -0.5));
    EXPECT_EQ(grey(0.5, 0.25), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.25f));
}

TEST(UiLayerTest, NamedImagesResolveIgnoringCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const char *name, QColor color) {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(dir.filePath(QLatin1String(name)), "PNG"));
    };
    write("Facebook.png", Qt::blue);
    // This name differs from the previous one in case alone, so the folder must be on a
    // case-sensitive file system. An exact match has to win over one that ignores case, and the
    // two colours tell which was taken.
    write("facebook.png", Qt::green);
    write("YouTube.png", Qt::red);
    write("KnobTop.png", Qt::yellow);
    // A request for .tif or .TIFF finds the PNG of the same stem. A name that steps out of the
    // folder and an empty name find nothing.
    struct Case {
        const char *name;
        QColor color; // invalid: nothing resolves
    } cases[] = {
        {"Facebook.png", Qt::blue},  {"facebook.png", Qt::green}, {"youtube.PNG", Qt::red},
        {"KnobTop.tif", Qt::yellow}, {"knobtop.TIFF", Qt::yellow}, {"Missing.png", QColor()},
        {"../Facebook.png", QColor()}, {"", QColor()},
    };
    for (const Case &c : cases) {
        const QImage image = NamedImage::image(QLatin1String(c.name), dir.path());
        if (!c.color.isValid()) {
            EXPECT_TRUE(image.isNull()) << c.name;
            continue;
        }
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(QColor(image.pixel(0, 0)), c.color) << c.name;
    }
    // The shipped pictures resolve from the resource folder.
    EXPECT_FALSE(NamedImage::image(QStringLiteral("PlayLine.png")).isNull());
    EXPECT_FALSE(NamedImage::image(QStringLiteral("TransparentButtonFillN.tiff")).isNull());
}

TEST(UiLayerTest, GradientAngles)
{
    // Angles turn counter-clockwise from the right in y-up terms, so 90 runs from the bottom, Qt
    // row 99, to the top, row 0.
    struct Case {
        qreal angle;
        QPoint startPixel, endPixel; // Qt pixels nearest the start and end colours
    } cases[] = {{90, {10, 99}, {10, 0}}, {270, {10, 0}, {10, 99}}, {0, {0, 10}, {99, 10}}, {180, {99, 10}, {0, 10}}};
    for (const Case &c : cases) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        fillGradient(painter, QRectF(0, 0, 100, 100), Qt::black, Qt::white, c.angle);
        painter.end();
        // The end pixels' centres lie half a pixel inside the ramp, so they come close to black
        // and white without reaching them. The middle pixel, at 50.5 of 100, is about 129, or 126
        // when the ramp runs the other way.
        EXPECT_LT(qRed(image.pixel(c.startPixel)), 5) << c.angle;
        EXPECT_GT(qRed(image.pixel(c.endPixel)), 250) << c.angle;
        EXPECT_NEAR(qRed(image.pixel(50, 50)), 128, 3) << c.angle;
    }
}

TEST(UiLayerTest, ShadowsBlurTheCoverage)
{
    QImage dot(20, 20, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    for (int y = 8; y < 12; ++y)
        for (int x = 8; x < 12; ++x)
            dot.setPixel(x, y, qRgba(255, 255, 255, 255));
    const Shadow shadow{QPointF(0, 0), 4, Qt::red};
    const QImage soft = shadowImage(dot, shadow);
    const int m = shadowMargin(shadow);
    ASSERT_EQ(soft.size(), QSize(20 + 2 * m, 20 + 2 * m));
    // The shadow image is larger by the margin on each side, so the dot's coordinates shift by m.
    // Column 14 lies beyond the dot, which ends at column 11, so alpha there comes from the blur
    // alone.
    const QRgb centre = soft.pixel(10 + m, 10 + m), edge = soft.pixel(14 + m, 10 + m), far = soft.pixel(0, 0);
    EXPECT_GT(qAlpha(centre), qAlpha(edge));
    EXPECT_GT(qAlpha(edge), 0);
    EXPECT_EQ(qAlpha(far), 0);
    EXPECT_EQ(qGreen(centre), 0);
    EXPECT_EQ(qRed(centre), qAlpha(centre)); // red, premultiplied

    // drawWithShadow: the shadow falls by its y-up offset (downwards on screen for y < 0).
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The content paints from its own (0, 0) and lands at (10, 10). The y-up offset of -10 puts
    // the shadow over rows 20 to 29, and with no blur its black stays pure.
    drawWithShadow(painter, QRectF(10, 10, 10, 10), Shadow{QPointF(0, -10), 0, Qt::black},
                   [](QPainter &p) { p.fillRect(QRectF(0, 0, 10, 10), Qt::blue); });
    painter.end();
    EXPECT_EQ(QColor(canvas.pixel(15, 15)), QColor(Qt::blue));
    EXPECT_EQ(QColor(canvas.pixel(15, 25)), QColor(Qt::black));
    EXPECT_EQ(QColor(canvas.pixel(15, 5)), QColor(Qt::white));
}

TEST(UiLayerTest, ThreePartAndTint)
{
    QImage cap(4, 10, QImage::Format_ARGB32_Premultiplied), fill(1, 10, QImage::Format_ARGB32_Premultiplied);
    cap.fill(Qt::red);
    fill.fill(Qt::green);
    QImage canvas(50, 10, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The caps take 4 columns at each end, and the one-pixel fill has to cover the 42 between
    // them.
    drawThreePart(painter, QRectF(0, 0, 50, 10), cap, fill, cap, Qt::Horizontal);
    painter.end();
    EXPECT_EQ(QColor(canvas.pixel(1, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(canvas.pixel(25, 5)), QColor(Qt::green));
    EXPECT_EQ(QColor(canvas.pixel(48, 5)), QColor(Qt::red));

    QImage shape(4, 4, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    shape.setPixel(1, 1, qRgba(0, 0, 0, 255));
    // setPixel stores the value raw in this format, so 64 is already premultiplied by alpha 128.
    // Tinting replaces the colour and keeps the alpha.
    shape.setPixel(2, 2, qRgba(0, 0, 64, 128));
    const QImage tinted = tintedImage(shape, Qt::white);
    EXPECT_EQ(tinted.pixel(1, 1), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(tinted.pixel(2, 2)), 128);
    EXPECT_EQ(qAlpha(tinted.pixel(0, 0)), 0);
}

namespace {
// Stands in for the file dialog: it keeps the request and returns the preset answer at once. Calls
// go through the base class, whose default supplies the parent when a caller leaves it out.
struct AnsweringPanel : OpenPanelService {
    QStringList answer;
    OpenPanelRequest asked;
    QStringList runModal(const OpenPanelRequest &request, QWidget *) override
    {
        asked = request;
        return answer;
    }
};
} // namespace

TEST(UiLayerTest, OpenPanelCanBeAnswered)
{
    // Without a display the default panel answers "cancel" at once.
    EXPECT_TRUE(OpenPanelService::current()->runModal(OpenPanelRequest{}).isEmpty());
    AnsweringPanel panel;
    panel.answer = {QStringLiteral("/tmp/a.jpg"), QStringLiteral("/tmp/b.mov")};
    OpenPanelService::setCurrent(&panel);
    OpenPanelRequest request;
    request.allowsMultipleSelection = true;
    request.fileExtensions = {QStringLiteral("jpg"), QStringLiteral("mov")};
    EXPECT_EQ(OpenPanelService::current()->runModal(request), panel.answer);
    EXPECT_TRUE(panel.asked.allowsMultipleSelection);
    // The panel is a local object, so the service must stop using it before the test ends.
    OpenPanelService::setCurrent(nullptr);
    EXPECT_NE(OpenPanelService::current(), &panel);
    EXPECT_EQ(request.nameFilter(), QStringLiteral("Files (*.jpg *.JPG *.mov *.MOV)"));
    EXPECT_EQ(request.nameFilters(), QStringList{request.nameFilter()});
    request.kindName = QStringLiteral("Photos and clips");
    request.offersAnyFile = true;
    EXPECT_EQ(request.nameFilters(), (QStringList{QStringLiteral("Photos and clips (*.jpg *.JPG *.mov *.MOV)"),
                                                  QStringLiteral("All files (*)")}));
}

TEST(UiLayerTest, AWindowOpensCentredOverItsParentAndOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    // In the first case x is 300 + (1000 - 400) / 2 = 600. In the third, 1500 + 200 = 1700 would
    // overrun, so x stops at 1920 - 400 = 1520. When the window exceeds the screen, the top-left
    // limit wins over the bottom-right one.
    const struct {
        QSize size;
        QRect over;
        QPoint origin;
    } cases[] = {
        {{400, 200}, {300, 100, 1000, 600}, {600, 300}},   // centred over the parent
        {{400, 200}, {-500, 100, 800, 600}, {0, 300}},     // kept on the screen at the left
        {{400, 200}, {1500, 900, 800, 600}, {1520, 880}},  // and at the right and bottom
        {{2000, 1200}, {300, 100, 1000, 600}, {0, 0}},     // larger than the screen: its top-left
    };
    for (const auto &c : cases)
        EXPECT_EQ(kv::ui::centredOrigin(c.size, c.over, screen), c.origin) << c.over.x();
}

TEST(UiLayerTest, PopoverPlacement)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize content(200, 100);
    const int pad = 2 * Popover::kMargin;
    // Below the anchor, centred on it.
    PopoverPlacement p = placePopover(QRect(400, 100, 100, 20), content, screen, PopoverEdge::Below);
    EXPECT_EQ(p.edge, PopoverEdge::Below);
    EXPECT_EQ(p.frame.top(), 120);
    // QRect's integer centre of columns 400 to 499 is 449, not 450.
    EXPECT_EQ(p.frame.left(), 449 - (200 + pad) / 2);
    EXPECT_EQ(p.frame.size(), QSize(200 + pad, 100 + pad + Popover::kArrowSize));
    EXPECT_EQ(p.arrowTip.y(), 0);
    // No room below: above instead.
    p = placePopover(QRect(400, 750, 100, 20), content, screen, PopoverEdge::Below);
    EXPECT_EQ(p.edge, PopoverEdge::Above);
    // QRect::bottom is the last row inside, so 749 touches the anchor's top at 750. Below the
    // anchor, the popover would start at 770 and run past the screen's 800.
    EXPECT_EQ(p.frame.bottom(), 749);
    // At the screen's left edge: moved on screen, the arrow still at the anchor.
    p = placePopover(QRect(0, 100, 20, 20), content, screen, PopoverEdge::Below);
    // Centring would place the left edge at 9 - (200 + pad) / 2, which is negative, so the frame
    // moves right and the tip leaves its middle.
    EXPECT_EQ(p.frame.left(), 0);
    EXPECT_EQ(p.arrowTip.x(), Popover::kRadius + Popover::kArrowSize);
    // Right of the anchor.
    p = placePopover(QRect(100, 300, 20, 20), content, screen, PopoverEdge::Right);
    EXPECT_EQ(p.frame.left(), 120);
    EXPECT_EQ(p.arrowTip, QPoint(0, p.frame.height() / 2));

    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    Popover popover(&owner);
    // Hiding, a press outside and Escape must each add exactly one, so the count ends at 3.
    int closes = 0;
    popover.setClosedHandler([&] { ++closes; });
    auto *label = new QLabel(QStringLiteral("Export"));
    label->setMinimumSize(120, 40);
    // The popover becomes the label's parent and thereby its owner, which is why the label is not
    // deleted here.
    popover.setContentWidget(label);
    popover.showRelativeTo(QRect(100, 50, 40, 20), &owner, PopoverEdge::Below);
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(label->parentWidget(), &popover);
    popover.hide();
    EXPECT_EQ(closes, 1);

    // A screen reader finds it among the application's windows (Qt leaves popups out).
    popover.showRelativeTo(QRect(100, 50, 40, 20), &owner, PopoverEdge::Below);
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    bool listed = false;
    for (int i = 0; i < application->childCount(); ++i)
        listed = listed || application->child(i)->object() == &popover;
    EXPECT_TRUE(listed);
    // A press in another window closes it, as Escape does.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), owner.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The press is sent to the owner, not to the popover, so the popover has to notice events
    // meant for other widgets.
    QApplication::sendEvent(&owner, &press);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(closes, 2);
    popover.showRelativeTo(QRect(100, 50, 40, 20), &owner, PopoverEdge::Below);
    QMouseEvent inside(QEvent::MouseButtonPress, QPointF(5, 5), popover.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &inside);
    EXPECT_TRUE(popover.isVisible()) << "a press inside keeps it";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&popover, &escape);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(closes, 3);
}

TEST(UiLayerTest, ReentryGuardDropsNestedCalls)
{
    ReentryGuard guard;
    int outer = 0, nested = 0;
    // std::function lets the handler pass itself to the guard from within. The nested run must
    // return false without calling it, or the handler would recurse without end.
    std::function<void()> handler = [&] {
        ++outer;
        // What a modal alert does to a text field: editingFinished arrives again.
        if (!guard.run(handler))
            ++nested;
    };
    EXPECT_TRUE(guard.run(handler));
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(guard.isRunning());
    // A handler that throws still frees the guard.
    EXPECT_THROW(guard.run([] { throw 1; }), int);
    // The guard accepts this call only if its running state was cleared while the exception passed
    // through.
    EXPECT_TRUE(guard.run([] {}));
}

TEST(UiLayerTest, AFocusOfferToAHiddenWindowIsStale)
{
    // The window manager's offer reaches a sheet that was shown and hidden again: stale. Offers
    // to a shown window, and to windows that are not the program's, stand.
    QWidget sheet;
    sheet.resize(60, 40);
    sheet.show();
    // The number is read while the sheet is shown and used again after hiding, so the answer has
    // to follow the window's present state.
    const quintptr id = sheet.winId();
    EXPECT_FALSE(isStaleFocusOffer(id));
    sheet.hide();
    EXPECT_TRUE(isStaleFocusOffer(id));
    EXPECT_FALSE(isStaleFocusOffer(id + 1000003));
    installFocusGuard(); // off X11 it does nothing, and it never fails
    installFocusGuard();
}

// The title placement editor over a plain parent widget: letter-boxing, where a title's
// ratios put its label (the same place the text template renders it), drags and arrow keys
// and what they store, and the label's font scale.
#include "InspectorTestSupport.h"

#include "inspector/TextEditViewController.h"
#include "platform/picture/RasterBoundary.h"
#include "timeline/render/TextRenderer.h"

#include "support/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using inspectortest::drag;
using inspectortest::pressKey;

namespace {

struct Placement : ::testing::Test {
    QWidget parent;
    TextEditViewController editor{&parent};
    std::shared_ptr<TextLineItem> title = TextLineItem::itemWithText(QStringLiteral("Harbour at dawn"));

    void SetUp() override
    {
        title->oTextItem()->setStrFontName(QStringLiteral("DejaVu Sans"));
        parent.show(); // resizes reach the editor as they do in the window
    }
    void open(int w, int h, const QSizeF &output = QSizeF(1280, 720))
    {
        parent.resize(w, h);
        editor.updateDisplaySize(output);
        editor.startEdittingTextLineItem(title);
    }
    EditTextView &label() { return *editor.vEditTextView(); }
};

} // namespace

TEST_F(Placement, LetterBoxesToTheOutputAndCentresANewTitle)
{
    open(800, 600);
    EXPECT_EQ(editor.view()->frame(), QRectF(0, 75, 800, 450));
    EXPECT_TRUE(editor.view()->isVisible() || !parent.isVisible());
    EXPECT_NEAR(label().dResizeRatio(), 800.0 / 592, 1e-12);
    // The placement area is the frame inset by 8 points of width / 592 each.
    const double m = 8 * 800.0 / 592;
    EXPECT_EQ(label().rctLimitedRect(), QRectF(m, m, 800 - 2 * m, 450 - 2 * m));
    EXPECT_NEAR(label().frame().center().x(), 400, 1e-9);
    EXPECT_NEAR(label().frame().center().y(), 225, 1e-9);

    // A wider preview: full height, centred across.
    parent.resize(800, 400);
    EXPECT_NEAR(editor.view()->frame().width(), 400 * 16.0 / 9, 1e-9);
    EXPECT_NEAR(editor.view()->frame().x(), (800 - 400 * 16.0 / 9) / 2, 1e-9);
}

TEST_F(Placement, DraggingStopsTouchingTheAreaAndStoresTheEndRatios)
{
    open(592, 333); // one point per pixel: the area is inset by exactly 8
    // A label 100 wide, as the worked example.
    label().setFrameSize(QSizeF(100, 20));
    label().setLimitedRect(kv::titleArea(editor.view()->frame().size()));
    const QPointF inside = QPointF(50, 10);
    drag(label(), inside, inside - QPointF(2000, 0));
    EXPECT_DOUBLE_EQ(label().frame().x(), 8 - 100);
    EXPECT_DOUBLE_EQ(title->dPositionX(), 0);
    drag(label(), inside, inside + QPointF(4000, 0));
    EXPECT_DOUBLE_EQ(label().frame().x(), 592 - 8);
    EXPECT_DOUBLE_EQ(title->dPositionX(), 1);
    // Far out and back: the label is under the pointer's offset from the press again.
    const QRectF before = label().frame();
    label().mouseDown(QPointF(600, 100));
    label().mouseDragged(QPointF(-3000, 100));
    label().mouseDragged(QPointF(590, 100));
    label().mouseUp(QPointF(590, 100));
    EXPECT_DOUBLE_EQ(label().frame().x(), before.x() - 10);
}

TEST_F(Placement, ArrowKeysMoveOnePointAndStoreEachTime)
{
    open(592, 333);
    const QPointF start = label().frame().topLeft();
    pressKey(&label(), Qt::Key_Left);
    pressKey(&label(), Qt::Key_Up);
    EXPECT_EQ(label().frame().topLeft(), start + QPointF(-1, 1));
    const double w = label().frame().width();
    EXPECT_NEAR(title->dPositionX(), 0.5 - 1 / (576 + w), 1e-12);
    // At the limit the label stays, and the ratios are stored again.
    title->setDPositionY(0.123);
    for (int i = 0; i < 400; ++i)
        pressKey(&label(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(title->dPositionY(), 1);
    title->setDPositionY(0.5);
    pressKey(&label(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(title->dPositionY(), 1);
}

TEST_F(Placement, TheLabelStandsWhereTheTemplateRendersTheTitle)
{
    title->setDPositionX(0.2);
    title->setDPositionY(0.85);
    open(800, 600);
    for (const QSizeF output : {QSizeF(1280, 720), QSizeF(640, 480)}) {
        editor.updateDisplaySize(output);
        const QSizeF view = editor.view()->frame().size();
        const kv::TitleLayout movie = TextRenderer::titleLayoutOf(*title, output, kv::TitleFit::Shrink);
        // The same fractions of the frame, within 2 pixels of the movie's frame (the font's
        // hinting at another pixel size makes the text a little wider or narrower).
        EXPECT_NEAR(label().frame().center().x() / view.width(), movie.centre.x() / output.width(), 2.0 / output.width());
        EXPECT_NEAR(label().frame().center().y() / view.height(), movie.centre.y() / output.height(),
                    2.0 / output.height());
        EXPECT_NEAR(label().frame().width() / view.width(), movie.textSize.width() / output.width(), 0.005);
    }
    // Resizing the window keeps the ratios; nothing is stored by the re-fit.
    parent.resize(1000, 700);
    EXPECT_DOUBLE_EQ(title->dPositionX(), 0.2);
    EXPECT_NEAR(editor.ratioXFromPosition(), 0.2, 1e-9);
    EXPECT_NEAR(editor.ratioYFromPosition(), 0.85, 1e-9);
}

TEST_F(Placement, FontScalesWithTheEditorWidth)
{
    title->oTextItem()->setStrContent(QStringLiteral("Hi"));
    title->oTextItem()->setDFontSize(60);
    open(592, 333);
    EXPECT_EQ(label().drawnPixelSize(), 60);
    parent.resize(296, 333 / 2);
    EXPECT_EQ(label().drawnPixelSize(), 30);
}

TEST_F(Placement, StoredRatiosOutsideTheAreaAreBroughtBackAndMovesWithoutATitleStoreNothing)
{
    title->setDPositionX(7);
    title->setDPositionY(std::nan(""));
    open(592, 333);
    const QRectF E = label().rctExternLimitedRect();
    EXPECT_DOUBLE_EQ(label().frame().right(), E.right());
    EXPECT_NEAR(label().frame().center().y(), 333 / 2.0, 1e-9);

    editor.endEditting();
    EXPECT_FALSE(editor.view()->isVisible());
    title->setDPositionX(0.3);
    pressKey(&label(), Qt::Key_Left);
    EXPECT_DOUBLE_EQ(title->dPositionX(), 0.3);
}

TEST(ScreenshotTest, TitlePlacementEditor)
{
    QWidget parent;
    parent.resize(800, 450);
    TextEditViewController editor(&parent);
    auto title = TextLineItem::itemWithText(QStringLiteral("Summer by the sea"));
    title->oTextItem()->setStrFontName(QStringLiteral("DejaVu Sans"));
    title->oTextItem()->setClFontColor(QColor(255, 230, 120));
    title->oTextItem()->setDFontSize(36);
    title->setDPositionX(0.5);
    title->setDPositionY(0.2);
    editor.updateDisplaySize(QSizeF(1280, 720));
    editor.startEdittingTextLineItem(title);
    // A sky-and-sea picture behind the title.
    QImage backdrop(320, 180, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            backdrop.setPixel(x, y, y < 100 ? qRgb(90 + y, 150 + y / 2, 230) : qRgb(20, 70 + (y - 100), 120));
    editor.updateBackgroundImage(kv::pictureFromQImage(backdrop));
    shelltest::checkScreenshot(parent, QStringLiteral("title-placement-editor.png"));
}

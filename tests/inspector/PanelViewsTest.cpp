// The panel header and the display views: heights, clicks, the disabled state and what the
// previews draw where.
#include "inspector/PanelViews.h"

#include "support/WidgetTestSupport.h"

#include <QTest>

#include <vector>

namespace {

// Keeps the flags in order of arrival, so a test can check both how often the header reported and
// what it passed each time.
struct RecordingHost : TopTitleViewDelegate {
    std::vector<bool> flags;
    void flushDisplayFrameWithAnimation(bool animate) override { flags.push_back(animate); }
};

} // namespace

TEST(TopTitleView, HeightsClicksAndTheDisabledState)
{
    // The panel is declared before its child header, so the header is destroyed first and detaches
    // itself. In the other order the panel would try to delete an object that lives on the stack.
    QWidget panel;
    panel.resize(280, 144);
    TopTitleView header(&panel);
    header.setIBackViewHight(144);
    RecordingHost host;
    header.setODelegate(&host);
    std::vector<bool> observed;
    header.observeExpansion([&](bool expanded) { observed.push_back(expanded); });
    // The panel has to be shown before its height is read, since a hidden one reports 0, as the
    // end of the test checks.
    panel.show();

    EXPECT_EQ(header.currentBackViewHeight(), 144);
    QTest::mouseClick(&header, Qt::LeftButton);
    EXPECT_FALSE(header.bIsExpansion());
    EXPECT_EQ(header.currentBackViewHeight(), 20);
    QTest::mouseClick(&header, Qt::LeftButton);
    EXPECT_EQ(host.flags, (std::vector<bool>{false, true})); // collapsing NO, expanding YES
    EXPECT_EQ(observed, (std::vector<bool>{false, true}));

    // A click on a disabled header is ignored altogether: it stays expanded and the host still has
    // the two earlier reports.
    header.setBEnable(false);
    QTest::mouseClick(&header, Qt::LeftButton);
    EXPECT_TRUE(header.bIsExpansion());
    EXPECT_EQ(host.flags.size(), 2u);

    panel.hide();
    EXPECT_EQ(header.currentBackViewHeight(), 0);
}

TEST(GradientDisplayView, StartColourSitsAtTheNamedEdge)
{
    GradientDisplayView view;
    view.resize(100, 60);
    view.setClColorFrom(Qt::red);
    view.setClColorTo(Qt::blue);
    struct Case {
        int direction;
        QPoint startPoint; // y-up
    };
    // Each point lies one pixel inside an edge of the 100 x 60 view: 0 starts at the left, 1 at
    // the right, 2 at the top and 3 at the bottom. So close to the edge the blend is still almost
    // pure red, hence the limits 230 and 25.
    const Case cases[] = {{0, {1, 30}}, {1, {98, 30}}, {2, {50, 58}}, {3, {50, 1}}};
    for (const Case &c : cases) {
        view.setEnumGradientDirection(c.direction);
        const QImage image = shelltest::render(view);
        const QColor start = shelltest::pixelYUp(image, c.startPoint.x(), c.startPoint.y());
        EXPECT_GT(start.red(), 230) << "direction " << c.direction;
        EXPECT_LT(start.blue(), 25) << "direction " << c.direction;
    }
}

TEST(RatioImageDisplayView, FitsThePictureCentredOnBlack)
{
    // The picture's size comes first, then the view's. 200 x 100 is halved to 100 x 50, and the 50
    // pixels left over are split into 25 above and 25 below; the second case does the same
    // sideways.
    EXPECT_EQ(RatioImageDisplayView::imageRect(QSizeF(200, 100), QSizeF(100, 100)), QRectF(0, 25, 100, 50));
    EXPECT_EQ(RatioImageDisplayView::imageRect(QSizeF(100, 200), QSizeF(100, 100)), QRectF(25, 0, 50, 100));

    RatioImageDisplayView view;
    view.resize(100, 100);
    QImage wide(200, 100, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::white);
    view.setImgDisplayImage(wide);
    const QImage image = shelltest::render(view);
    // The picture covers heights 25 to 75, so 10 and 90 fall in the bars and 50 in the picture.
    EXPECT_TRUE(shelltest::near(shelltest::pixelYUp(image, 50, 10), Qt::black));
    EXPECT_TRUE(shelltest::near(shelltest::pixelYUp(image, 50, 50), Qt::white));
    EXPECT_TRUE(shelltest::near(shelltest::pixelYUp(image, 50, 90), Qt::black));
}

TEST(NormalDisplayView, ColourFillAndEmptyImageMode)
{
    NormalDisplayView view;
    view.resize(40, 40);
    EXPECT_EQ(shelltest::render(view).pixel(20, 20), qRgba(0, 0, 0, 0)); // image mode, no image
    // Type 0 switches from image mode to the colour fill. The comparison is approximate because
    // 0.16 of 255 is 40.8, not a whole channel value.
    view.setEnumContentType(0);
    view.setClDisplayColor(shelltest::greyColor(0.16));
    EXPECT_TRUE(shelltest::near(shelltest::pixelYUp(shelltest::render(view), 20, 20), shelltest::greyColor(0.16)));
}

#include "shell/WindowBackViews.h"

#include "support/WidgetTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using shelltest::greyColor;
using shelltest::near;
using shelltest::pixelYUp;

namespace {

template <class View>
QImage drawn(int w, int h, View **out = nullptr)
{
    static QWidget holder;
    auto *view = new View(&holder);
    view->resize(w, h);
    const QImage image = shelltest::render(*view);
    if (out)
        *out = view;
    else
        delete view;
    return image;
}

} // namespace

TEST(WindowBackViewsTest, FlatPanels)
{
    struct Probe {
        int x, y;
        double g;
    };
    {
        SCOPED_TRACE("media source pane 200 x 100");
        const QImage img = drawn<MediaSourceBackView>(200, 100);
        for (Probe p : {Probe{50, 50, 0.16}, Probe{198, 50, 0.26}, Probe{199, 50, 0.0}, Probe{50, 99, 0.0}})
            EXPECT_TRUE(near(pixelYUp(img, p.x, p.y), greyColor(p.g))) << p.x << "," << p.y;
        // The lines start one point below the top: the top row is the black line at H.
        EXPECT_TRUE(near(pixelYUp(img, 198, 99), Qt::black));
    }
    {
        SCOPED_TRACE("play area 300 x 200");
        const QImage img = drawn<PlayAreaBackView>(300, 200);
        EXPECT_TRUE(near(pixelYUp(img, 150, 100), greyColor(0.2)));
        EXPECT_TRUE(near(pixelYUp(img, 150, 199), Qt::black)); // lower half of the line at y = H
        EXPECT_TRUE(near(pixelYUp(img, 150, 198), greyColor(0.2)));
    }
    {
        SCOPED_TRACE("timeline rows 400 x 260");
        const QImage img = drawn<TimeLineBackView>(400, 260);
        for (int y : {14, 54, 94, 134, 234})
            EXPECT_TRUE(near(pixelYUp(img, 200, y), greyColor(0.2))) << y;
        for (int y : {15, 55, 95, 135, 235})
            EXPECT_TRUE(near(pixelYUp(img, 200, y), Qt::black)) << y;
        for (int y : {5, 30, 70, 110, 180, 250})
            EXPECT_TRUE(near(pixelYUp(img, 200, y), greyColor(0.15))) << y;
    }
}

TEST(WindowBackViewsTest, GradientBars)
{
    struct Case {
        const char *what;
        QImage image;
        double top, bottom; // grey at the top and bottom edges (n/255)
        bool edgeLines;
    } cases[] = {
        {"middle bar", drawn<MidControlBackView>(300, 40), 80, 50, true},
        {"bottom bar", drawn<BottomBackView>(300, 40), 70, 50, false},
        {"title strip", drawn<WndTitleBackView>(300, 40), 50, 70, false},
        {"media tab bar", drawn<TopMediaBackView>(300, 40), 40, 20, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage &img = c.image;
        // Inside the edge lines, the row next to each edge is near its edge colour and the
        // middle is halfway.
        EXPECT_TRUE(near(pixelYUp(img, 150, 38), greyColor(c.top / 255), 3));
        EXPECT_TRUE(near(pixelYUp(img, 150, 1), greyColor(c.bottom / 255), 3));
        EXPECT_TRUE(near(pixelYUp(img, 150, 20), greyColor((c.top + c.bottom) / 2 / 255), 3));
        if (c.edgeLines) {
            EXPECT_TRUE(near(pixelYUp(img, 150, 39), Qt::black));
            EXPECT_TRUE(near(pixelYUp(img, 150, 0), Qt::black));
        }
    }
    // The media tab bar has a black line at its top only.
    const QImage tabs = drawn<TopMediaBackView>(300, 40);
    EXPECT_TRUE(near(pixelYUp(tabs, 150, 39), Qt::black));
    EXPECT_FALSE(near(pixelYUp(tabs, 150, 0), Qt::black));
}

TEST(WindowBackViewsTest, TitleStripCentresItsTitleInTheTopPoints)
{
    QWidget holder;
    holder.resize(400, 60);
    auto *strip = new WndTitleBackView(&holder);
    strip->setGeometry(0, 0, 400, 60);
    strip->setWndTitle(QStringLiteral("MMMMMMMM"));
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    const QImage img = shelltest::render(*strip);
    // Bright text pixels only in the top 25 points, balanced about the centre.
    int left = 400, right = -1, lowest = 60;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 400; ++x)
            if (qGreen(pixelYUp(img, x, y).rgb()) > 150)
                left = std::min(left, x), right = std::max(right, x), lowest = std::min(lowest, y);
    ASSERT_GE(right, 0) << "no title drawn";
    EXPECT_GE(lowest, 35);
    EXPECT_NEAR((left + right) / 2.0, 200, 3);

    // It follows its parent's width and stays at the top.
    holder.resize(600, 80);
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 600, 60));
}

TEST(WindowBackViewsTest, TrackHeaderColumn)
{
    EXPECT_EQ(TimeLeftSortBackView::iconRect(TimeLeftSortBackView::rows()[0], 58), QRectF(11, 17, 36, 36));
    EXPECT_EQ(TimeLeftSortBackView::iconRect(TimeLeftSortBackView::rows()[3], 58), QRectF(11, 167, 36, 36));
    const QImage img = drawn<TimeLeftSortBackView>(58, 260);
    EXPECT_TRUE(near(pixelYUp(img, 57, 5), Qt::black));
    EXPECT_TRUE(near(pixelYUp(img, 56, 5), greyColor(0.2)));
    EXPECT_EQ(qAlpha(pixelYUp(img, 5, 5).rgba()), 0); // no background of its own
    // Each row's icon lies in its row.
    for (const auto &row : TimeLeftSortBackView::rows()) {
        int opaque = 0;
        for (int y = int(row.y); y < int(row.y + row.h); ++y)
            for (int x = 0; x < 50; ++x)
                opaque += qAlpha(pixelYUp(img, x, y).rgba()) > 128;
        EXPECT_GT(opaque, 40) << qPrintable(row.image);
    }
}

TEST(WindowBackViewsTest, TabHighlightAndFocus)
{
    TopItemBackView *tab = nullptr;
    QImage img = drawn<TopItemBackView>(80, 30, &tab);
    EXPECT_EQ(qAlpha(pixelYUp(img, 40, 15).rgba()), 0);
    tab->setIsChoose_(true);
    img = shelltest::render(*tab);
    EXPECT_TRUE(near(pixelYUp(img, 40, 15), greyColor(16 / 255.0)));
    EXPECT_TRUE(near(pixelYUp(img, 40, 0), Qt::black, 40));
    delete tab;

    // A click on the middle bar takes the keyboard focus from a text field.
    QWidget window;
    window.resize(300, 100);
    auto *field = new QLineEdit(&window);
    field->setGeometry(10, 10, 100, 24);
    auto *bar = new MidControlBackView(&window);
    bar->setGeometry(0, 50, 300, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_TRUE(bar->hasFocus());
}

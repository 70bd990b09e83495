// The browser's grid maths and the category toolbar's hit areas.
#include "inspector/TemplateButtonBackView.h"
#include "inspector/TemplateGridLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(TemplateGridLayoutTest, ColumnsCellsAndCentredRows)
{
    const struct
    {
        const char *label;
        double width;
        int count;
        int columns;
        std::vector<double> cellX; // of the first row
        double documentWidth;
    } cases[] = {
        {"three columns", 320, 3, 3, {5, 110, 215}, 320},
        // Two columns in 250: 50 left over, three equal gaps of 16 (the row is centred).
        {"two columns centred", 250, 2, 2, {16, 132}, 250},
        {"exactly one column", 100, 2, 1, {0}, 100},
        {"narrower than a cell", 60, 2, 1, {0}, 100},
        {"no width at all", 0, 1, 1, {0}, 100},
        {"not a number", std::nan(""), 1, 1, {0}, 100},
    };
    for (const auto &c : cases) {
        const auto layout = TemplateGridLayout::compute(c.count, QSizeF(c.width, 200));
        EXPECT_EQ(layout.columns, c.columns) << c.label;
        EXPECT_EQ(layout.documentSize.width(), c.documentWidth) << c.label;
        for (size_t i = 0; i < c.cellX.size(); ++i)
            EXPECT_EQ(layout.cells[i].x(), c.cellX[i]) << c.label << " cell " << i;
        // Each centred row has as much room on its left as on its right, give or take the cut.
        const QRectF last = layout.cells[c.cellX.size() - 1];
        EXPECT_NEAR(layout.documentSize.width() - last.right(), layout.cells[0].x(), double(c.columns)) << c.label;
    }
}

TEST(TemplateGridLayoutTest, RowsFillFromTheTopAndTilesAreInsetCells)
{
    // Seven templates in three columns: three rows, the last holding one tile at the left.
    const auto layout = TemplateGridLayout::compute(7, QSizeF(320, 200));
    EXPECT_EQ(layout.rows, 3);
    EXPECT_EQ(layout.documentSize.height(), 315);
    EXPECT_EQ(layout.cells[0].y(), 315 - 105); // y up: row 0 at the top
    EXPECT_EQ(layout.cells[6].topLeft(), QPointF(5, 0));
    EXPECT_NEAR(layout.tiles[1].x(), 113, 1e-9);
    EXPECT_NEAR(layout.tiles[1].width(), 94, 1e-9);
    EXPECT_NEAR(layout.tiles[1].height(), 98.7, 1e-9);
    EXPECT_NEAR(layout.tiles[1].y(), layout.cells[1].y() + 3.15, 1e-9);

    // A short list in a tall pane hugs the top; widget coordinates put row 0 at y = 0.
    const auto tall = TemplateGridLayout::compute(2, QSizeF(320, 400));
    EXPECT_EQ(tall.documentSize.height(), 400);
    EXPECT_EQ(TemplateGridLayout::toTopDown(tall.cells[0], 400).y(), 0);
    EXPECT_TRUE(TemplateGridLayout::compute(0, QSizeF(320, 50)).cells.empty());
}

TEST(TemplateButtonBackViewTest, SegmentsByXAndCategoriesByType)
{
    const struct
    {
        double x;
        int category;
    } hits[] = {{0, 0}, {39.9, 0}, {40, 1}, {79, 1}, {80, 2}, {120, 3}, {159.9, 3}, {160, -1}, {300, -1}, {-1, -1}};
    for (const auto &h : hits)
        EXPECT_EQ(TemplateButtonBackView::categoryAtX(h.x), h.category) << "x = " << h.x;
    // The toolbar's categories against the template types (transition is category 2, type 3).
    const int types[] = {0, 1, 3, 4};
    for (int category = 0; category < 4; ++category)
        EXPECT_EQ(TemplateButtonBackView::quartzTypeOfCategory(category), types[category]);
    EXPECT_EQ(TemplateButtonBackView::quartzTypeOfCategory(4), -1);
}

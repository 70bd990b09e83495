// TemplateGridLayout: where the template browser puts its tiles. Plain arithmetic in the
// browser's y-up coordinates (origin at the lower left of the grid's document view), so the
// widget only converts the result.
//
// Cells are 100 x 105. The columns are as many whole cells as the width holds, at least one
// (a narrower view still shows one column and grows to 100 wide, never divides by zero). The
// leftover width is shared out as equal gaps on both sides of every column, so the rows are
// centred for any column count (320 wide: gaps of 5, cells at x 5, 110, 215). A tile is its
// cell shrunk by 3 % on each side.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <vector>

struct TemplateGridLayout
{
    static constexpr double kCellWidth = 100;
    static constexpr double kCellHeight = 105;
    static constexpr double kTileInset = 0.03;

    int columns = 1;
    int rows = 0;
    QSizeF documentSize;          // whole numbers; at least the pane's size
    std::vector<QRectF> cells;    // y-up, row 0 at the top
    std::vector<QRectF> tiles;    // the cells shrunk by kTileInset

    // The layout of `count` tiles in a pane of `paneSize` (the scroll view's visible size).
    static TemplateGridLayout compute(int count, const QSizeF &paneSize);
    // Converts a y-up rectangle of a document `documentHeight` high to widget (y-down) coordinates.
    static QRectF toTopDown(const QRectF &yUp, double documentHeight);
};

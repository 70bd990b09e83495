/*
 * Computes the tile grid in one pass: the pane's width fixes the columns, the columns and the
 * count fix the rows, and these size the document in which each cell is then placed.
 */
#include "inspector/TemplateGridLayout.h"

#include <algorithm>
#include <cmath>

TemplateGridLayout TemplateGridLayout::compute(int count, const QSizeF &paneSize)
{
    TemplateGridLayout layout;
    count = std::max(count, 0);
    // A negative, infinite or NaN size counts as 0, which keeps the conversion to int below
    // defined for such input.
    const double paneWidth = std::isfinite(paneSize.width()) ? std::max(0.0, paneSize.width()) : 0.0;
    const double paneHeight = std::isfinite(paneSize.height()) ? std::max(0.0, paneSize.height()) : 0.0;
    layout.columns = std::max(1, int(std::floor(paneWidth / kCellWidth)));
    // Rounds up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, and no tiles give 0.
    layout.rows = (count + layout.columns - 1) / layout.columns;
    const double width = std::floor(std::max(paneWidth, layout.columns * kCellWidth));
    const double height = std::floor(std::max(paneHeight, layout.rows * kCellHeight));
    layout.documentSize = QSizeF(width, height);

    const double gap = std::floor((width - layout.columns * kCellWidth) / (layout.columns + 1));
    layout.cells.reserve(size_t(count));
    layout.tiles.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int row = i / layout.columns, column = i % layout.columns;
        const double x = std::floor(column * kCellWidth + (column + 1) * gap);
        // Counted down from the document's top, so a few rows in a tall pane sit at the top: 400
        // high puts row 0 at y 295.
        const double y = std::floor(height - (row + 1) * kCellHeight);
        const QRectF cell(x, y, kCellWidth, kCellHeight);
        layout.cells.push_back(cell);
        const double dx = cell.width() * kTileInset, dy = cell.height() * kTileInset;
        layout.tiles.push_back(cell.adjusted(dx, dy, -dx, -dy));
    }
    return layout;
}

QRectF TemplateGridLayout::toTopDown(const QRectF &yUp, double documentHeight)
{
    return QRectF(yUp.x(), documentHeight - yUp.y() - yUp.height(), yUp.width(), yUp.height());
}

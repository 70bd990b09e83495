// The application's operations on a DVD menu page: its title capacity and the layout of text
// menus and title grids. Rectangles are in page points, origin bottom left.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>

class DVDMenu;

class DVDMenuExtention {
public:
    DVDMenuExtention() = delete;

    // The number of the page's title items.
    static int64_t maxTitleCount(const DVDMenu &menu);
    // No effect: the capacity follows the page's items.
    static void setMaxTitleCount(DVDMenu &, int64_t) {}
    // The index-th text title in two columns of five rows, 200 x 50 points; the count is not
    // used.
    static QRectF getTextRectWithIndex(const DVDMenu &menu, int index, int totalCount);
    // Keeps only the page's buttons, centred in a 70-point strip at the bottom; the count is
    // not used.
    static void setTextTitleCount(DVDMenu &menu, int64_t count);
    // Whether the page's last title item is a text title.
    static bool isTextMenu(const DVDMenu &menu);
    // The index-th of `titles` titles in a square grid of up to 4 x 4 cells with 5-point gaps
    // and a 70-point strip kept free at the bottom; rows run from the top down.
    static QRectF rectForMenuItemIndex(int64_t index, int64_t titles, QSizeF size);
};

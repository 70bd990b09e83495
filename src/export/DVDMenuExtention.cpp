/*
 * Works out where titles and buttons go on a menu page, from the page size and item counts alone;
 * only setTextTitleCount() changes the page it is given.
 */
#include "export/DVDMenuExtention.h"

#include "dvdmake/DVDLibraryResourceCoder.h"
#include "dvdmake/DVDMenu.h"
#include "dvdmake/DVDMenuItem.h"

int64_t DVDMenuExtention::maxTitleCount(const DVDMenu &menu)
{
    return menu.titleItems().size();
}

QRectF DVDMenuExtention::getTextRectWithIndex(const DVDMenu &menu, int index, int)
{
    const QSizeF size = menu.menuSize();
    const QRectF area(50, 30, size.width() - 100, size.height() - 60);
    const double x = index < 5 ? area.x() : area.x() + area.width() / 2;
    // Counts down from the top because y grows upwards: on a page 480 high the area is 420, so row
    // 0 lies at 370 and row 4 at 90. Index 5 starts again at the top of the second column.
    const float y = float(area.height()) - 70.0f * float((index % 5) + 1) + 20.0f;
    return QRectF(x, double(y), 200, 50);
}

void DVDMenuExtention::setTextTitleCount(DVDMenu &menu, int64_t)
{
    QList<std::shared_ptr<DVDMenuItem>> buttons;
    for (const auto &item : menu.items()) {
        if (!item || item->type() != DVDMenuItemTypeButton)
            continue;
        QRectF frame = item->frame();
        const auto resource = item->buttonResource();
        const int64_t buttonType = resource ? resource->type() : 0;
        if (buttonType == DVDButtonTypePrevious)
            frame.moveLeft(frame.x() - 30);
        else if (buttonType == DVDButtonTypePlay)
            frame.moveLeft(frame.x() - 15);
        // moveTop() sets the rectangle's y, which is its lower edge here: a button 30 high gets y
        // = 20.
        frame.moveTop((70 - frame.height()) / 2);
        item->setFrame(frame);
        buttons.append(item);
    }
    menu.setItems(buttons);
}

bool DVDMenuExtention::isTextMenu(const DVDMenu &menu)
{
    const auto titleItems = menu.titleItems();
    return !titleItems.isEmpty() && titleItems.last() && titleItems.last()->type() == DVDMenuItemTypeTextTitle;
}

QRectF DVDMenuExtention::rectForMenuItemIndex(int64_t index, int64_t titles, QSizeF size)
{
    // Finds the smallest grid that holds the titles: 4 give 2 x 2, 5 give 3 x 3. Starting at 1
    // keeps the divisions below valid for 0 titles.
    int64_t k = 1;
    while (k < 4 && k * k < titles)
        ++k;
    if (titles > 16)
        k = 1;
    const double w = (size.width() - double(k + 1) * 5) / double(k);
    const double h = (size.height() - double(k + 1) * 5 - 70) / double(k);
    const int64_t column = index % k;
    const int64_t row = index / k;
    const double x = double(column) * (w + 5) + 5;
    // For 4 titles on 640 x 480, cells are 312.5 x 197.5; row 0 starts at 277.5 and row 1 at 75,
    // just above the strip and its gap.
    const double y = size.height() - double(row + 1) * (5 + h);
    return QRectF(x, y, w, h);
}

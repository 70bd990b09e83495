// The items of the main window's output-size pop-up: item 0 opens the custom size sheet, every
// other item is a size titled "width*height" in whole pixels. A size not among the offered ones
// is listed once, right after item 0: the first such size inserts that item, later ones
// retitle it. Whether the custom item is there is kept as a flag, not guessed from the count.
#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

class ExportSizePopUp
{
public:
    // The offered sizes (the item count without a custom item is 1 + their number).
    static const QList<QSizeF> &offeredSizes();
    static QString titleOfSize(const QSizeF &size); // "%d*%d" of the whole-number sizes

    ExportSizePopUp();

    const QStringList &titles() const { return titles_; }
    int selectedIndex() const { return selected_; }
    QString selectedTitle() const { return titles_.value(selected_); }
    bool hasCustomItem() const { return hasCustomItem_; }

    // Makes the size's item present (inserting or retitling the custom item) and selects it.
    void selectSize(const QSizeF &size);
    void selectIndex(int index);
    // The selected item's size: its title split at "*" into exactly two whole numbers above
    // zero; otherwise `current`.
    QSizeF exportSize(const QSizeF &current) const;

private:
    QStringList titles_;
    int selected_ = 0;
    bool hasCustomItem_ = false;
};

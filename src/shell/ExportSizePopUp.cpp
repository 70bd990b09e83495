/*
 * Keeps the list of size titles and the selected index, with the title text as the sole record of
 * a size: selecting writes it and exportSize() parses it back.
 */
#include "shell/ExportSizePopUp.h"

const QList<QSizeF> &ExportSizePopUp::offeredSizes()
{
    static const QList<QSizeF> sizes{{640, 360},  {640, 480},   {720, 480},   {720, 576},  {960, 540},
                                     {1024, 768}, {1280, 720}, {1920, 1080}, {2560, 1440}};
    return sizes;
}

QString ExportSizePopUp::titleOfSize(const QSizeF &size)
{
    // The casts cut off fractions, so 1280.7 by 720.2 becomes "1280*720" and matches the offered
    // item.
    return QStringLiteral("%1*%2").arg(int(size.width())).arg(int(size.height()));
}

ExportSizePopUp::ExportSizePopUp()
{
    titles_ << QStringLiteral("Custom…");
    for (const QSizeF &size : offeredSizes())
        titles_ << titleOfSize(size);
}

void ExportSizePopUp::selectSize(const QSizeF &size)
{
    const QString title = titleOfSize(size);
    int index = titles_.indexOf(title);
    // indexOf gives -1 for an unlisted size; item 0 is not a size either.
    if (index <= 0) {
        if (hasCustomItem_) {
            titles_[1] = title;
        } else {
            titles_.insert(1, title);
            hasCustomItem_ = true;
        }
        index = 1;
    }
    selected_ = index;
}

void ExportSizePopUp::selectIndex(int index)
{
    if (index >= 0 && index < titles_.size())
        selected_ = index;
}

QSizeF ExportSizePopUp::exportSize(const QSizeF &current) const
{
    // "Custom…" has no "*" and yields one part, so the caller's size comes back.
    const QStringList parts = selectedTitle().split(QLatin1Char('*'));
    if (parts.size() != 2)
        return current;
    bool okWidth = false, okHeight = false;
    const int width = parts[0].toInt(&okWidth), height = parts[1].toInt(&okHeight);
    if (!okWidth || !okHeight || width <= 0 || height <= 0)
        return current;
    return QSizeF(width, height);
}

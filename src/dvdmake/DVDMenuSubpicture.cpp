// The subpicture side of a menu page: the spumux control text and the three pictures
// (highlight, select, image). The pictures are plain colour with hard-edged clear holes, so
// each one holds at most two colours, as a DVD subpicture needs.
#include "dvdmake/DVDMenu.h"

#include "dvdmake/DVDLibrary.h"
#include "dvdmake/DVDXmlWriter.h"

#include <QDir>
#include <QImageWriter>
#include <QSaveFile>
#include <QtDebug>

#include <algorithm>
#include <cmath>

// The control text refers to the pictures by these names and the writers save them under the same
// ones, so both sides must use the constants.
const char *const DVDMenu::kHighlightFile = "menu_highlight.png";
const char *const DVDMenu::kSelectFile = "menu_select.png";
const char *const DVDMenu::kImageFile = "menu_image.png";

// 0.2, 0.2, 0.7, 0.7 / 1, 0, 0, 0.3 / 1, 1, 1, 0.07 in eight-bit steps.
QColor DVDMenu::highlightColor() { return QColor(51, 51, 179, 179); }
QColor DVDMenu::selectColor() { return QColor(255, 0, 0, 77); }
QColor DVDMenu::imageColor() { return QColor(255, 255, 255, 18); }

// A page without a library falls back to the 720 x 480 frame.
QSizeF DVDMenu::dvdFrameSize() const { return dvd_ ? dvd_->dvdVideoSize() : QSizeF(720, 480); }

// menuNumber counts from 1, so page 3 has index 2. A page without a positive number gets index 0,
// the same as the first page.
int DVDMenu::pageIndex() const
{
    const int64_t number = dvd_ ? dvd_->menuNumber(this) : 0;
    return number > 0 ? int(number - 1) : 0;
}

// Maps a rectangle from menu points to frame pixels, keeping the bottom-left origin. With a 640 x
// 480 page and a 720 x 480 frame, (101, 50, 99, 41) scales to x 113.625 to 225 and y 50 to 91; it
// widens to 113..225 and is then made even, giving (112, 50, 112, 40).
QRectF DVDMenu::scaleRectFitSize(const QRectF &rect, QSizeF size) const
{
    const float sx = float(size.width() / std::max(1.0, menuSize_.width()));
    const float sy = float(size.height() / std::max(1.0, menuSize_.height()));
    const double x = rect.x() * sx;
    const double y = rect.y() * sy;
    const double w = rect.width() * sx;
    const double h = rect.height() * sy;
    // Written as negated comparisons so that a NaN size is rejected along with zero and negative
    // ones.
    if (!(w > 0) || !(h > 0))
        return {};
    // Integral: the smallest whole-number rectangle that contains the scaled one.
    double x0 = std::floor(x), y0 = std::floor(y), x1 = std::ceil(x + w), y1 = std::ceil(y + h);
    // Cut to the frame.
    x0 = std::max(x0, 0.0);
    y0 = std::max(y0, 0.0);
    x1 = std::min(x1, size.width());
    y1 = std::min(y1, size.height());
    // A rectangle that lies wholly outside the frame has nothing left after the cut and comes back
    // empty.
    if (!(x1 > x0) || !(y1 > y0))
        return {};
    // Whole and even numbers, towards zero.
    auto even = [](double v) {
        const long long n = static_cast<long long>(v);
        return double(n - n % 2);
    };
    // Origin and extent are rounded down separately. Both end up even, so the far edges are even
    // too and cannot pass the cut ones.
    return QRectF(even(x0), even(y0), even(x1 - x0), even(y1 - y0));
}

// Builds the text that spumux reads, with one button for each item that has a jump target.
// menuHightlightMask chooses its items by isValid() instead, so the two sets can differ.
QString DVDMenu::menuContent() const
{
    const QSizeF size = dvdFrameSize();
    const int index = pageIndex();
    DVDXmlWriter xml;
    xml.startElement(QStringLiteral("subpictures"));
    xml.startElement(QStringLiteral("stream"));
    // The picture names carry no folder, so they resolve against the directory the tool runs in.
    // The force attribute shows the subpicture without the viewer switching subtitles on.
    xml.startElement(QStringLiteral("spu"), {{QStringLiteral("start"), QStringLiteral("00:00:00.00")},
                                             {QStringLiteral("highlight"), QLatin1String(kHighlightFile)},
                                             {QStringLiteral("select"), QLatin1String(kSelectFile)},
                                             {QStringLiteral("image"), QLatin1String(kImageFile)},
                                             {QStringLiteral("force"), QStringLiteral("yes")}});
    xml.lineBreak();
    // j is the position in items_, not a count of buttons, so skipped items leave gaps: on page
    // index 0, jumps at positions 1 and 4 become b01 and b04.
    for (qsizetype j = 0; j < items_.size(); ++j) {
        const auto &item = items_[j];
        if (!item || !item->hasJump())
            continue;
        const QRectF r = scaleRectFitSize(item->frame(), size);
        auto n = [](double v) { return QString::number(v, 'f', 0); };
        // spumux counts rows from the top, so y is flipped: in a 480-high frame, y 50 with height
        // 40 becomes y0 390 and y1 430.
        xml.emptyElement(QStringLiteral("button"), {{QStringLiteral("name"), QStringLiteral("b%1%2").arg(index).arg(j)},
                                                    {QStringLiteral("x0"), n(r.x())},
                                                    {QStringLiteral("y0"), n(size.height() - (r.y() + r.height()))},
                                                    {QStringLiteral("x1"), n(r.x() + r.width())},
                                                    {QStringLiteral("y1"), n(size.height() - r.y())}});
        xml.lineBreak();
    }
    return xml.finish();
}

QList<QRectF> DVDMenu::menuHightlightMask() const
{
    const QSizeF size = dvdFrameSize();
    QList<QRectF> mask;
    for (const auto &item : titleItems()) {
        if (!item->isValid() || item->type() == DVDMenuItemTypeTextTitle)
            continue;
        // Insetting by 10 pixels leaves a coloured band inside the item's edges. A 112 x 40 item
        // gets a 92 x 20 hole; one that is 20 or less in either direction gets none.
        const QRectF hole = scaleRectFitSize(item->frame(), size).adjusted(10, 10, -10, -10);
        if (hole.width() > 0 && hole.height() > 0)
            mask.append(hole);
    }
    return mask;
}

bool DVDMenu::generatorImage(const QColor &color, const QString &path, QSizeF size) const
{
    const int w = int(size.width());
    const int h = int(size.height());
    // Checked before the picture is allocated, so an absurd size fails here with a warning.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) {
        qWarning() << "menu picture has no usable size" << path;
        return false;
    }
    QImage picture(w, h, QImage::Format_ARGB32);
    picture.fill(qRgba(color.red(), color.green(), color.blue(), color.alpha()));
    // Holes: origin bottom left in the mask, rows from the top in the picture.
    for (const QRectF &hole : menuHightlightMask()) {
        const int x0 = std::clamp(int(hole.x()), 0, w);
        const int x1 = std::clamp(int(hole.x() + hole.width()), 0, w);
        // For a 480-high picture, a hole at y 60 with height 20 clears rows 400 to 419. Clamping
        // keeps the raw row writes inside the picture.
        const int top = std::clamp(int(h - (hole.y() + hole.height())), 0, h);
        const int bottom = std::clamp(int(h - hole.y()), 0, h);
        for (int row = top; row < bottom; ++row) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(row));
            // Pixels are overwritten, not blended, so no intermediate colours appear at the edges.
            std::fill(line + x0, line + x1, qRgba(0, 0, 0, 0));
        }
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // encoding leaves an existing picture untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "cannot write menu picture" << path << file.errorString();
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(picture)) {
        qWarning() << "cannot encode menu picture" << path << writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qWarning() << "cannot write menu picture" << path << file.errorString();
        return false;
    }
    return true;
}

// Stops at the first picture that fails; the ones written before it stay in the folder.
bool DVDMenu::writeSubpictureImages(const QString &folder) const
{
    const QSizeF size = dvdFrameSize();
    const QDir dir(folder);
    return generatorImage(highlightColor(), dir.filePath(QLatin1String(kHighlightFile)), size)
        && generatorImage(selectColor(), dir.filePath(QLatin1String(kSelectFile)), size)
        && generatorImage(imageColor(), dir.filePath(QLatin1String(kImageFile)), size);
}

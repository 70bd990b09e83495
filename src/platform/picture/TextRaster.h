// Text rasters: measuring and drawing text through Qt's font engine (QFont, QPainter on a
// QImage). Font sizes are in points, one point being one pixel (the system's 72-dpi user
// space). A font family that is not installed ("Lucida Grande") falls back through fontconfig;
// callers keep the name they were given. Needs a QGuiApplication (fonts are a GUI service).
#pragma once

#include "platform/picture/Picture.h"
#include "platform/picture/PictureTypes.h"

#include <QFont>
#include <QSizeF>
#include <QString>

namespace kv {

// A font of the given family and size in points (= pixels); an empty family gives the system
// font. Missing families fall back to the closest installed font.
QFont fontWithName(const QString &family, double pointSize);
// The system (user-interface) font at the given size.
QFont systemFont(double pointSize);
// Sets the font's size in points (= pixels), as a whole number of pixels (at least 1). Sizes
// are set in pixels, not points, so the fonts Qt falls back to for letters the named font
// lacks (Japanese, Arabic, ...) come out at the same size as the named font's own letters.
void setFontSize(QFont &font, double pointSize);

struct TextStyle {
    QFont font = systemFont(12);
    Color color = Color::black();
    // Horizontal placement of each line: Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight.
    Qt::Alignment alignment = Qt::AlignLeft;
    // Wrap lines at word boundaries to the box width (false: lines are cut at the box edge).
    bool wrap = true;
    // With wrap: the width lines wrap at, when it is not the box's (a box measured at this
    // width then holds the same lines; laying them out again at the box's own, narrower width
    // may break them elsewhere). 0: the box width.
    double wrapWidth = 0;
    // When the box height cuts the text, end the last visible line with an ellipsis.
    bool truncateLastLine = false;
};

// The size the text needs: with bounds <= 0 in a direction that direction is unbounded;
// otherwise lines wrap at bounds.width (when style.wrap) and the height is at most
// bounds.height, cut at whole lines. Fractions are kept (no rounding). Empty text gives (0, 0).
QSizeF measureText(const QString &text, const TextStyle &style, const QSizeF &bounds = QSizeF());

// The text drawn into a transparent box of `box` size (rounded up to whole pixels), laid out
// as by measureText within the box, lines starting at the top edge. Extent (0, 0, w, h).
// The null picture for an empty box.
Picture textPicture(const QString &text, const TextStyle &style, const QSizeF &box);

// The text at its natural size (measureText unbounded) stretched to `size`, independently in x
// and y. The null picture when the natural size or `size` is empty.
Picture stretchedTextPicture(const QString &text, const TextStyle &style, const QSizeF &size);

} // namespace kv

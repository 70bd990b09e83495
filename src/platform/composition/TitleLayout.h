// Where a title stands in a frame. One rule serves the text templates (text layers with
// "placement": "title") and the title placement editor, which draws its label over the
// preview by the same function so that what the user places is what the movie shows:
//  - a point is frame width / 592 pixels (font sizes are in these points);
//  - the area L a title is laid inside is the frame inset by 8 points on every side;
//  - a text box wider or taller than L is fitted into it: wrapped at L's width where the
//    template allows, and its font made smaller until the box fits;
//  - the box's centre lies at x = L.left - w/2 + (L.width + w) X, y = L.bottom - h/2 +
//    (L.height + h) Y (y up): X = 0.5, Y = 0.5 centres it, X = 0 puts it just left of L
//    touching it, as far as the editor lets the user drag it.
#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace kv {

// Points across a frame of any size, for title font sizes and margins.
constexpr double kTitleReferenceWidth = 592.0;
// The margin of the title area, in points.
constexpr double kTitleMarginPoints = 8.0;

// How a title too large for its area is fitted: Shrink keeps its lines and makes the font
// smaller; Wrap first breaks lines at L's width (at word boundaries, inside a word only when
// one word is wider than L), then makes the font smaller if the lines are still too tall.
enum class TitleFit { Shrink, Wrap };

// Pixels per point in a frame (or editor view) `frameWidth` pixels wide.
double titleFontScale(double frameWidth);
// The area L (y up, pixels) titles are laid inside in a frame of `frameSize`.
QRectF titleArea(const QSizeF &frameSize);
// The centre (y up, pixels) of a text box of `textSize` placed at fractions x, y.
QPointF titleCentre(const QSizeF &frameSize, const QSizeF &textSize, double x, double y);

struct TitleLayout {
    QFont font;            // the font at the pixel size to draw (one point is one pixel)
    int wrapWidth = 0;     // lines wrap at this many pixels; 0: lines break only at line breaks
    QSizeF textSize;       // the laid-out text box, pixels
    QPointF centre;        // of the text box, y up, pixels
    bool fitted = false;   // the font was made smaller than asked to fit L
    QRectF textRect() const
    {
        return QRectF(centre.x() - textSize.width() / 2, centre.y() - textSize.height() / 2, textSize.width(),
                      textSize.height());
    }
};

// Lays `text` out as a title in a frame of `frameSize` pixels: `font` (family, weight, slant)
// at `fontSizePoints` points, fitted into L by `fit`, centred by the ratios x, y. Lines are
// aligned within the box by `alignment` (wrapping only; it does not change the box). Needs a
// QGuiApplication. Empty text gives an empty box at the place of an empty one.
TitleLayout layoutTitle(const QString &text, const QFont &font, double fontSizePoints, const QSizeF &frameSize,
                        double x, double y, TitleFit fit, Qt::Alignment alignment = Qt::AlignHCenter);

} // namespace kv

#include "platform/composition/TitleLayout.h"

#include "platform/picture/TextRaster.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The smallest font a fitted title is drawn with, in pixels.
constexpr double kMinimumPixels = 1.0;

struct Measure {
    const QString &text;
    QFont font;
    TitleFit fit;
    Qt::Alignment alignment;
    int wrapWidth;

    QSizeF at(double pixels)
    {
        setFontSize(font, pixels);
        TextStyle style;
        style.font = font;
        style.alignment = alignment;
        style.wrap = fit == TitleFit::Wrap;
        style.wrapWidth = wrapWidth;
        return measureText(text, style);
    }
};

} // namespace

double titleFontScale(double frameWidth)
{
    return frameWidth / kTitleReferenceWidth;
}

QRectF titleArea(const QSizeF &frameSize)
{
    const double margin = kTitleMarginPoints * titleFontScale(frameSize.width());
    return QRectF(margin, margin, frameSize.width() - 2 * margin, frameSize.height() - 2 * margin);
}

QPointF titleCentre(const QSizeF &frameSize, const QSizeF &textSize, double x, double y)
{
    const QRectF area = titleArea(frameSize);
    // The area the centre may take: L grown by half the text.
    const double tx = area.left() - textSize.width() / 2, ty = area.top() - textSize.height() / 2;
    const double tw = area.width() + textSize.width(), th = area.height() + textSize.height();
    return QPointF(tx + tw * x, ty + th * y);
}

TitleLayout layoutTitle(const QString &text, const QFont &font, double fontSizePoints, const QSizeF &frameSize,
                        double x, double y, TitleFit fit, Qt::Alignment alignment)
{
    TitleLayout out;
    const QRectF area = titleArea(frameSize);
    const double asked = std::max(kMinimumPixels, fontSizePoints * titleFontScale(frameSize.width()));
    const bool canFit = area.width() >= 1 && area.height() >= 1;
    Measure measure{text, font, canFit ? fit : TitleFit::Shrink, alignment,
                    canFit ? int(std::floor(area.width())) : 0};
    const auto fits = [&](const QSizeF &s) { return s.width() <= area.width() && s.height() <= area.height(); };

    double pixels = asked;
    QSizeF size = measure.at(pixels);
    if (canFit && !fits(size) && size.width() > 0 && size.height() > 0) {
        // Text grows about in proportion to its font (a wrapped text's height about with its
        // square), so the first guess lands near the answer; halving then settles it.
        double lo = kMinimumPixels, hi = asked;
        const double rw = area.width() / size.width(), rh = area.height() / size.height();
        const double guess = fit == TitleFit::Wrap ? asked * std::min(rw, std::sqrt(rh)) : asked * std::min(rw, rh);
        // Fonts come in whole pixels: halving stops at one.
        for (int i = 0; i < 24 && hi - lo > 0.5; ++i) {
            const double probe = i == 0 ? std::clamp(guess, lo, hi) : (lo + hi) / 2;
            if (fits(measure.at(probe)))
                lo = probe;
            else
                hi = probe;
        }
        pixels = lo;
        size = measure.at(pixels);
        out.fitted = true;
    }
    out.font = measure.font;
    setFontSize(out.font, pixels);
    out.wrapWidth = measure.fit == TitleFit::Wrap ? measure.wrapWidth : 0;
    out.textSize = size;
    out.centre = titleCentre(frameSize, size, x, y);
    return out;
}

} // namespace kv

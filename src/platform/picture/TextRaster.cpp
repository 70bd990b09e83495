/*
 * Measures text and draws it into transparent images at 72 dots per inch. layoutText does the line
 * breaking, cutting and ellipsis for both measureText and textPicture, so the two agree;
 * textPicture then paints the recorded lines by index from the same QTextLayout.
 * stretchedTextPicture chains them: measure, draw at that size, scale. Without a QGuiApplication
 * the size is (0, 0) and the picture null.
 */
#include "platform/picture/TextRaster.h"

#include "platform/picture/RasterBoundary.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QtDebug>

#include <cmath>
#include <limits>
#include <vector>

namespace kv {

namespace {

// 72 dots per inch: one point is one pixel.
constexpr int kDotsPerMeter72 = 2835;

bool fontsAvailable()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    qWarning("Text rasters need a QGuiApplication");
    return false;
}

// A small paint device at 72 dpi for measuring.
const QImage &measureDevice()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_RGBA8888_Premultiplied);
        i.setDotsPerMeterX(kDotsPerMeter72);
        i.setDotsPerMeterY(kDotsPerMeter72);
        return i;
    }();
    return image;
}

struct LaidLine {
    double x = 0;        // left edge of the line's text inside the box
    double y = 0;        // top of the line (y down from the box's top)
    double width = 0;    // natural width
    double height = 0;
    int start = 0, length = 0;
    QString elided;      // the last line's ellipsis form when the text was cut
};

struct Layout {
    std::vector<LaidLine> lines;
    QSizeF size;
};

// Lays the text out for a box of `bounds` (<= 0: unbounded in that direction).
Layout layoutText(const QString &text0, const TextStyle &style, const QSizeF &bounds, QTextLayout &layout)
{
    Layout result;
    QString text = text0;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    const bool boundedW = bounds.width() > 0;
    const bool boundedH = bounds.height() > 0;
    // 0 means no wrapping: wrap is off, or there is neither a wrapWidth nor a bounded width. A
    // wrapWidth of 200 wins over a box 150 wide.
    const double wrapAt = !style.wrap ? 0.0 : style.wrapWidth > 0 ? style.wrapWidth : boundedW ? bounds.width() : 0.0;
    const double lineWidth = wrapAt > 0 ? wrapAt : std::numeric_limits<qreal>::max() / 4;

    layout.setText(text);
    layout.setFont(style.font);
    QTextOption option;
    option.setWrapMode(wrapAt > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double y = 0;
    bool cut = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A line is laid out by setting its width, so this has to come before its height is read.
        line.setLineWidth(lineWidth);
        // With a height of 40 and lines of 15, the third would end at 45 and is dropped, leaving y
        // at 30. The tolerance keeps a last line that exceeds the box merely by rounding, as when
        // the box came from an earlier measurement.
        if (boundedH && y + line.height() > bounds.height() + 1e-6) {
            cut = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        LaidLine l;
        l.y = y;
        l.width = line.naturalTextWidth();
        l.height = line.height();
        l.start = line.textStart();
        l.length = line.textLength();
        result.lines.push_back(l);
        y += line.height();
    }
    layout.endLayout();
    if (text.isEmpty())
        result.lines.clear();

    if (cut && style.truncateLastLine && !result.lines.empty()) {
        LaidLine &last = result.lines.back();
        const QFontMetricsF fm(style.font, &measureDevice());
        const double w = boundedW ? bounds.width() : last.width;
        // Takes all the text from this line's start onwards, not just the line's own, so that
        // there is an excess to cut.
        last.elided = fm.elidedText(text.mid(last.start).replace(QChar::LineSeparator, QLatin1Char(' ')),
                                    Qt::ElideRight, w);
        last.width = fm.horizontalAdvance(last.elided);
    }

    double width = 0;
    for (const auto &l : result.lines)
        width = std::max(width, l.width);
    if (boundedW)
        width = std::min(width, bounds.width());
    result.size = result.lines.empty() ? QSizeF(0, 0) : QSizeF(width, y);
    return result;
}

} // namespace

void setFontSize(QFont &font, double pointSize)
{
    // NaN, infinity, zero and negative sizes become 12. 12.5 rounds to 13; 0.3 would round to 0,
    // hence the minimum of 1 below.
    const double size = std::isfinite(pointSize) && pointSize > 0 ? std::min(pointSize, 16384.0) : 12.0;
    font.setPixelSize(std::max(1, int(std::lround(size))));
}

QFont fontWithName(const QString &family, double pointSize)
{
    if (family.isEmpty())
        return systemFont(pointSize);
    QFont font(family);
    setFontSize(font, pointSize);
    return font;
}

QFont systemFont(double pointSize)
{
    // Without an application object a default QFont is used, so a TextStyle, whose default font
    // comes from here, can still be built.
    QFont font = QGuiApplication::instance() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont();
    setFontSize(font, pointSize);
    return font;
}

QSizeF measureText(const QString &text, const TextStyle &style, const QSizeF &bounds)
{
    if (text.isEmpty() || !fontsAvailable())
        return QSizeF(0, 0);
    QTextLayout layout(QString(), style.font, const_cast<QImage *>(&measureDevice()));
    return layoutText(text, style, bounds, layout).size;
}

Picture textPicture(const QString &text, const TextStyle &style, const QSizeF &box)
{
    if (!(box.width() > 0) || !(box.height() > 0) || !fontsAvailable())
        return Picture();
    // 100.0000001 stays 100 pixels while 100.2 takes 101. A side smaller than the tolerance
    // becomes 0, which the null-image check catches.
    const int w = int(std::ceil(box.width() - 1e-6)), h = int(std::ceil(box.height() - 1e-6));
    // The 64-bit product avoids overflow; the limit equals 8192 x 8192 pixels, 256 MB at four
    // bytes each.
    if (qint64(w) * h > (qint64(1) << 26)) {
        qWarning("textPicture: box %dx%d too large", w, h);
        return Picture();
    }
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return Picture();
    image.setDotsPerMeterX(kDotsPerMeter72);
    image.setDotsPerMeterY(kDotsPerMeter72);
    image.fill(Qt::transparent);
    if (!text.isEmpty()) {
        QTextLayout layout(QString(), style.font, &image);
        const Layout laid = layoutText(text, style, box, layout);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(style.color.toQColor());
        painter.setFont(style.font);
        painter.setClipRect(QRectF(0, 0, w, h));
        const double align = (style.alignment & Qt::AlignHCenter) ? 0.5 : (style.alignment & Qt::AlignRight) ? 1.0 : 0.0;
        for (std::size_t i = 0; i < laid.lines.size(); ++i) {
            const LaidLine &l = laid.lines[i];
            // A line of 60 in a box of 100 starts at 0, 20 or 40. A line wider than the box starts
            // left of it when centred or right-aligned, and the clip cuts it.
            const double x = (box.width() - l.width) * align;
            if (!l.elided.isEmpty()) {
                const QFontMetricsF fm(style.font, &image);
                // drawText wants the baseline, so the ascent is added to the line's top. A
                // QTextLine adds its own position when drawn, hence the y of 0 and the subtracted
                // line.x() in the other branch.
                painter.drawText(QPointF(x, l.y + fm.ascent()), l.elided);
            } else {
                const QTextLine line = layout.lineAt(int(i));
                line.draw(&painter, QPointF(x - line.x(), 0));
            }
        }
    }
    return pictureFromQImage(image);
}

Picture stretchedTextPicture(const QString &text, const TextStyle &style, const QSizeF &size)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return Picture();
    const QSizeF natural = measureText(text, style);
    if (!(natural.width() > 0) || !(natural.height() > 0))
        return Picture();
    const Picture picture = textPicture(text, style, natural);
    if (picture.isNull())
        return Picture();
    // The raster is rounded up to whole pixels: a natural width of 50.5 is drawn on 51, doubling
    // makes it 102, and the crop brings it to the requested 101.
    return picture.scaled(size.width() / natural.width(), size.height() / natural.height())
        .cropped(QRectF(0, 0, size.width(), size.height()));
}

} // namespace kv

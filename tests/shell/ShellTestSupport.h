// Helpers of the window tests: rendering a widget offscreen and reading its pixels at y-up
// coordinates, as the drawing steps are written.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace shelltest {

// The widget as it draws itself (with its children), at one pixel per point.
inline QImage render(QWidget &widget)
{
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The pixel whose y-up square is (x, y)..(x + 1, y + 1).
inline QColor pixelYUp(const QImage &image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, image.height() - 1 - y));
}

// The colour's channels as 0…255 grey (red, which equals green and blue for greys).
inline int grey255(double g)
{
    return int(std::lround(g * 255));
}

inline ::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance = 2)
{
    const int dr = std::abs(actual.red() - expected.red()), dg = std::abs(actual.green() - expected.green()),
              db = std::abs(actual.blue() - expected.blue()), da = std::abs(actual.alpha() - expected.alpha());
    if (dr <= tolerance && dg <= tolerance && db <= tolerance && da <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << qPrintable(actual.name(QColor::HexArgb)) << " expected "
                                         << qPrintable(expected.name(QColor::HexArgb)) << " ±" << tolerance;
}

inline QColor greyColor(double g)
{
    return QColor(grey255(g), grey255(g), grey255(g));
}

} // namespace shelltest

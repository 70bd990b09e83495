// Helpers of the window tests: rendering a widget offscreen, reading its pixels at y-up
// coordinates (as the drawing steps are written), and comparing a rendering with its stored
// screenshot in docs/screenshots.
#pragma once

#include <QColor>
#include <QDir>
#include <QFileInfo>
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

// The stored screenshot of that name in docs/screenshots.
inline QString screenshotPath(const QString &name)
{
    return QDir(qEnvironmentVariable("KORVANE_SOURCE_DIR")).filePath(QStringLiteral("docs/screenshots/") + name);
}

// With KORVANE_UPDATE_SCREENSHOTS=1 (scripts/screenshots.sh) writes the picture; otherwise
// compares it loosely with the stored one (fonts and antialiasing differ slightly between
// machines).
inline void checkScreenshot(const QImage &picture, const QString &name)
{
    const QImage shot = picture.convertToFormat(QImage::Format_RGB32);
    const QString path = screenshotPath(name);
    if (qEnvironmentVariable("KORVANE_UPDATE_SCREENSHOTS") == QLatin1String("1")) {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(shot.save(path, "PNG")) << qPrintable(path);
        return;
    }
    const QImage stored = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(stored.isNull()) << qPrintable(path) << " missing: run scripts/screenshots.sh";
    ASSERT_EQ(stored.size(), shot.size()) << qPrintable(name);
    double total = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb a = shot.pixel(x, y), b = stored.pixel(x, y);
            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    const double mean = total / (3.0 * shot.width() * shot.height());
    EXPECT_LT(mean, 4.0) << qPrintable(name) << " differs from the stored screenshot";
    if (mean >= 4.0) {
        // What the test saw, beside the build, for the one reading the failure.
        const QString seen = QDir::current().filePath(QStringLiteral("screenshot-failures/") + name);
        QDir().mkpath(QFileInfo(seen).path());
        EXPECT_TRUE(shot.save(seen, "PNG")) << qPrintable(seen);
        ADD_FAILURE() << "the picture seen is " << qPrintable(seen);
    }
}

inline void checkScreenshot(QWidget &widget, const QString &name)
{
    checkScreenshot(render(widget), name);
}

} // namespace shelltest

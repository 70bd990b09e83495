/*
 * Checks the time display in three stages: the digits computed from a time, the layout of their
 * cells, and the pixels finally drawn. digitsOf turns digitAt's results into text, while
 * readDisplay recovers text from a rendered view by comparing pictures. The last test expects the
 * two to agree, so a wrong digitAt could pass there; the literal strings in the first test are
 * what pin the arithmetic down.
 */
#include "shell/TimeShowView.h"

#include "support/WidgetTestSupport.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/UiGeometry.h"

#include <QPainter>

namespace {

QString digitsOf(float t)
{
    QString text;
    for (int n = 0; n < 8; ++n) {
        // n counts from the left, two digits each for hours, minutes, seconds and hundredths, so
        // the separators follow digits 1, 3 and 5.
        text += QChar(u'0' + TimeShowView::digitAt(t, n));
        if (n == 1 || n == 3)
            text += QLatin1Char(':');
        if (n == 5)
            text += QLatin1Char('.');
    }
    return text;
}

// Reads the display back: each digit cell of the rendered view is matched against the
// background with every digit picture drawn over it, the closest picture wins.
QString readDisplay(const QImage &shown, const QList<TimeShowView::Cell> &cells)
{
    const QImage back = kv::ui::NamedImage::image(QStringLiteral("TimeBack.png"));
    QImage plain(shown.size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the background is complete before pieces
    // of it are copied.
    QPainter(&plain).drawImage(QRectF(plain.rect()), back);
    QString text;
    for (const TimeShowView::Cell &cell : cells) {
        // Separators are taken from the cell's kind, not from pixels; only digits are really read
        // from the picture.
        if (cell.kind != TimeShowView::Cell::Digit) {
            text += cell.kind == TimeShowView::Cell::Dot ? QLatin1Char('.') : QLatin1Char(':');
            continue;
        }
        const QRect r = kv::ui::flipRect(cell.rect, shown.height()).toRect();
        int best = -1;
        qint64 bestDistance = -1;
        for (int digit = 0; digit < 10; ++digit) {
            QImage candidate = plain.copy(r);
            // The digit is drawn unscaled at the cell's corner, so cells must have the size of the
            // digit pictures.
            QPainter(&candidate).drawImage(QPoint(0, 0),
                                           kv::ui::NamedImage::image(QStringLiteral("Time_%1.png").arg(digit)));
            const QImage seen = shown.copy(r);
            qint64 distance = 0;
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x)
                    distance += std::abs(qGreen(seen.pixel(x, y)) - qGreen(candidate.pixel(x, y)));
            // The first digit is taken unconditionally; after that only a smaller distance wins,
            // so a tie keeps the lower digit.
            if (best < 0 || distance < bestDistance) {
                best = digit;
                bestDistance = distance;
            }
        }
        text += QChar(u'0' + best);
    }
    return text;
}

} // namespace

TEST(TimeShowViewTest, DigitsOfTimes)
{
    // Hundredths are cut off, not rounded: 59.999 shows .99. Hours wrap at 100, so 360000 s shows
    // zeros.
    struct Case {
        float t;
        const char *shown;
    } cases[] = {
        {0.0f, "00:00:00.00"},       {3725.5f, "01:02:05.50"},  {59.999f, "00:00:59.99"},
        {360000.0f, "00:00:00.00"},  {3599.5f, "00:59:59.50"}, {45296.25f, "12:34:56.25"},
        {363723.0f, "01:02:03.00"}, // 101 hours show as 01
    };
    for (const Case &c : cases)
        EXPECT_EQ(digitsOf(c.t), QLatin1String(c.shown)) << c.t;
    // Index 8 is one past the last digit and yields 0.
    EXPECT_EQ(TimeShowView::digitAt(3725.5f, 8), 0);
}

TEST(TimeShowViewTest, NegativeAndEndlessTimesShowZero)
{
    TimeShowView view;
    view.setShowTime(-3);
    EXPECT_EQ(view.showTime(), 0.0f);
    view.setShowTime(std::nanf(""));
    EXPECT_EQ(view.showTime(), 0.0f);
    // Infinity goes straight to digitAt, without passing through the setter.
    EXPECT_EQ(digitsOf(std::numeric_limits<float>::infinity()), QLatin1String("00:00:00.00"));
}

TEST(TimeShowViewTest, CellsRunLeftToRightFromTheStartPoint)
{
    // With digits 16 wide, colons 8 and the dot 6, each x is the previous one plus that cell's
    // width: 24, 40, then the colon at 56 and the next digit at 64.
    const auto cells = TimeShowView::cells(0, QPointF(24, 9), QSizeF(16, 22), QSizeF(8, 22), QSizeF(6, 20));
    ASSERT_EQ(cells.size(), 11);
    const qreal expectedX[] = {24, 40, 56, 64, 80, 96, 104, 120, 136, 142, 158};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(cells[i].rect.x(), expectedX[i]) << i;
        EXPECT_EQ(cells[i].rect.y(), 9) << i; // every bottom edge at y 9
    }
    // Six digits and two colons come before the dot.
    EXPECT_EQ(cells[8].kind, TimeShowView::Cell::Dot);
    EXPECT_EQ(cells[8].rect.size(), QSizeF(6, 20));
}

TEST(TimeShowViewTest, DisplayReadsBackFromTheDigitPictures)
{
    TimeShowView view;
    view.resize(200, 40);
    const QSizeF digit = kv::ui::NamedImage::image(QStringLiteral("Time_0.png")).size();
    const QSizeF sep = kv::ui::NamedImage::image(QStringLiteral("Time_Sep.png")).size();
    const QSizeF dot = kv::ui::NamedImage::image(QStringLiteral("Time_Dot.png")).size();
    // A picture that failed to load has an empty size, and matching against it would prove
    // nothing.
    ASSERT_FALSE(digit.isEmpty());
    for (float t : {3725.5f, 360000.0f, 45296.25f}) {
        view.setShowTime(t);
        const QImage shown = shelltest::render(view);
        EXPECT_EQ(readDisplay(shown, TimeShowView::cells(t, TimeShowView::kPointStart, digit, sep, dot)), digitsOf(t))
            << t;
    }
    // A new background shows only at the next redraw, and then it does.
    QImage white(10, 10, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    view.setBackImage(white);
    // Rendering makes the view draw itself again, so the new background must appear here.
    EXPECT_EQ(QColor(shelltest::render(view).pixel(2, 2)), QColor(Qt::white));
}

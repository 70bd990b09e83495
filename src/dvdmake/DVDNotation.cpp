/*
 * Converts rectangles, sizes and points to brace notation and back. Writing passes each number
 * through num(), and reading takes the numbers in order through numbers(), ignoring braces and
 * commas.
 */
#include "dvdmake/DVDNotation.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace dvdnotation {
namespace {

QString num(double v)
{
    if (!std::isfinite(v))
        v = 0;
    // The shortest digits that read back as the same double, so 0.1 stays "0.1" and a round trip
    // loses nothing.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The first `count` numbers of the text, in order; absent or non-finite ones are 0.
QList<double> numbers(const QString &text, int count)
{
    // Accepts signs, a bare leading point and exponents, since num() may write forms such as
    // 1e+20. "{{1, 2}, {3" read for four numbers gives 1, 2, 3, 0.
    static const QRegularExpression re(
        QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QList<double> out;
    auto it = re.globalMatch(text);
    while (it.hasNext() && out.size() < count) {
        const double v = it.next().captured(0).toDouble();
        out.append(std::isfinite(v) ? v : 0.0);
    }
    while (out.size() < count)
        out.append(0.0);
    return out;
}

} // namespace

QString stringFromRect(const QRectF &r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()));
}

QString stringFromSize(const QSizeF &s)
{
    return QStringLiteral("{%1, %2}").arg(num(s.width()), num(s.height()));
}

QString stringFromPoint(const QPointF &p)
{
    return QStringLiteral("{%1, %2}").arg(num(p.x()), num(p.y()));
}

QRectF rectFromString(const QString &text)
{
    const auto n = numbers(text, 4);
    return QRectF(n[0], n[1], n[2], n[3]);
}

QSizeF sizeFromString(const QString &text)
{
    const auto n = numbers(text, 2);
    return QSizeF(n[0], n[1]);
}

QPointF pointFromString(const QString &text)
{
    const auto n = numbers(text, 2);
    return QPointF(n[0], n[1]);
}

} // namespace dvdnotation

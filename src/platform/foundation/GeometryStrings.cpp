/*
 * Turns rectangles, points and sizes into brace text and back. Writing uses the shortest digits
 * that read back as the same double, so an equal value returns from the round trip. Reading moves
 * one position through the text: a pair reader takes "{a, b}" and leaves the position after its
 * brace, the rectangle parser calls it twice inside its own outer braces, and only white space may
 * follow the finished value.
 */
#include "platform/foundation/GeometryStrings.h"

#include <QList>
#include <QLocale>

#include <cmath>

namespace kv {
namespace {

QString number(double value)
{
    // Minus zero compares equal to zero, so the assignment below drops its sign and -0.0 is
    // written as "0".
    if (value == 0)
        value = 0; // no "-0"
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Reads "{a, b}" starting at pos (after optional spaces); advances pos past the brace.
bool readPair(const QString &text, qsizetype &pos, double &a, double &b)
{
    auto skipSpaces = [&] {
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
    };
    auto readNumber = [&](double &out) {
        skipSpaces();
        const qsizetype start = pos;
        while (pos < text.size()) {
            const QChar c = text.at(pos);
            if (c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')
                ++pos;
            else
                break;
        }
        bool ok = false;
        out = text.mid(start, pos - start).toDouble(&ok);
        skipSpaces();
        return ok && std::isfinite(out);
    };
    skipSpaces();
    if (pos >= text.size() || text.at(pos) != u'{')
        return false;
    ++pos;
    if (!readNumber(a) || pos >= text.size() || text.at(pos) != u',')
        return false;
    ++pos;
    if (!readNumber(b) || pos >= text.size() || text.at(pos) != u'}')
        return false;
    ++pos;
    return true;
}

bool atEnd(const QString &text, qsizetype pos)
{
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    return pos == text.size();
}

} // namespace

QString stringFromRect(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QString stringFromPoint(const QPointF &point)
{
    return QStringLiteral("{%1, %2}").arg(number(point.x()), number(point.y()));
}

QString stringFromSize(const QSizeF &size)
{
    return QStringLiteral("{%1, %2}").arg(number(size.width()), number(size.height()));
}

std::optional<QRectF> rectFromString(const QString &text)
{
    qsizetype pos = 0;
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    if (pos >= text.size() || text.at(pos) != u'{')
        return std::nullopt;
    // For "{{1, 2}, {3, 4}}" the position becomes 1 here; the first pair leaves it at 7, on the
    // comma, and the second at 15, on the outer closing brace.
    ++pos;
    double x, y, w, h;
    if (!readPair(text, pos, x, y))
        return std::nullopt;
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    if (pos >= text.size() || text.at(pos) != u',')
        return std::nullopt;
    ++pos;
    if (!readPair(text, pos, w, h))
        return std::nullopt;
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    if (pos >= text.size() || text.at(pos) != u'}')
        return std::nullopt;
    ++pos;
    if (!atEnd(text, pos))
        return std::nullopt;
    return QRectF(x, y, w, h);
}

std::optional<QPointF> pointFromString(const QString &text)
{
    qsizetype pos = 0;
    double x, y;
    // The order matters: readPair moves the position that atEnd then checks, so "{1, 2} x" reads
    // as a pair and is still refused.
    if (!readPair(text, pos, x, y) || !atEnd(text, pos))
        return std::nullopt;
    return QPointF(x, y);
}

std::optional<QSizeF> sizeFromString(const QString &text)
{
    qsizetype pos = 0;
    double w, h;
    if (!readPair(text, pos, w, h) || !atEnd(text, pos))
        return std::nullopt;
    return QSizeF(w, h);
}

} // namespace kv

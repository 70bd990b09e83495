/*
 * Converts between numbers and the text shown in panel fields, and settles what a field shows once
 * editing ends. The end-of-editing functions chain the others: test the text, strip the unit, read
 * the number, clamp it, format it again. No state is kept, so the caller has to supply the text to
 * fall back on.
 */
#include "inspector/NumericFieldRules.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>

namespace FieldRules {

QString stringFromValue(double value, int count)
{
    // Fixed point in the C locale, so the point is '.' whatever the user's locale.
    const int decimals = std::clamp(count, 0, 17);
    // The longest double has 309 digits before the point; with a sign, the point, 17 decimals and
    // the terminator that makes 329 characters, so nothing is cut off.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return QString::fromLatin1(buffer);
}

QString stringFromValue(double value, int count, const QString &suffix)
{
    return stringFromValue(value, count) + suffix;
}

QString percentageFromValue(double factor, int count)
{
    return stringFromValue(factor * 100, count) + QLatin1Char('%');
}

bool isContentAllowed(const QString &text)
{
    int points = 0;
    // Every byte of a non-ASCII character lies outside '0' to '9', so digits of other scripts are
    // refused.
    for (const char c : text.toUtf8()) {
        if (c == '.') {
            if (++points > 1)
                return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool isContentAllowed(const QString &text, const QString &suffix)
{
    if (text.size() < suffix.size() || !text.endsWith(suffix, Qt::CaseSensitive))
        return false;
    return isContentAllowed(text.left(text.size() - suffix.size()));
}

bool isPercentageWithPoint(bool pointAllowed, const QString &text)
{
    int points = 0;
    int percents = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (!pointAllowed || ++points > 1)
                return false;
        } else if (c == QLatin1Char('%')) {
            ++percents;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    // The count rejects "5%0%" and the ending rejects "5%0"; "%" alone passes.
    return percents == 1 && text.endsWith(QLatin1Char('%'));
}

QString stringWithoutSuffix(const QString &text, const QString &suffix)
{
    if (!suffix.isEmpty() && text.endsWith(suffix, Qt::CaseSensitive))
        return text.left(text.size() - suffix.size());
    return text;
}

double leadingNumber(const QString &text)
{
    // Digits with at most one point, from the start of the text.
    qsizetype end = 0;
    bool point = false;
    while (end < text.size()) {
        const QChar c = text.at(end);
        if (c == QLatin1Char('.') && !point)
            point = true;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        ++end;
    }
    bool ok = false;
    const double value = text.left(end).toDouble(&ok);
    // "12.5.3" stops at the second point and gives 12.5. "-3" stops at once, and the empty text
    // that leaves does not convert, so the result is 0, as it is for a lone ".".
    return ok ? value : 0;
}

double valueOfText(const QString &text, const QString &suffix)
{
    return leadingNumber(stringWithoutSuffix(text, suffix));
}

double percentValue(const QString &text)
{
    return leadingNumber(stringWithoutSuffix(text, QStringLiteral("%"))) / 100;
}

namespace {

double clampToRange(double value, const TextFieldValueRange &range)
{
    if (!range.bCheckRange)
        return value;
    if (range.dMinValue > value)
        return range.dMinValue;
    if (value > range.dMaxValue)
        return range.dMaxValue;
    return value;
}

} // namespace

QString endInTextField(const QString &text, int count, const TextFieldValueRange &range, const QString &original,
                       const QString &suffix)
{
    // The unit may be left out when typing: with one decimal, range 1 to 20 and unit "S", both
    // "25" and "25S" become "20.0S". Empty text counts as plain and reads as 0, which the range
    // lifts to "1.0S". "abc" fails both tests and brings back the original.
    const bool plain = isContentAllowed(text);
    if (!plain && !isContentAllowed(text, suffix))
        return original;
    const QString number = plain ? text : text.left(text.size() - suffix.size());
    return stringFromValue(clampToRange(leadingNumber(number), range), count, suffix);
}

QString endInTextField(const QString &text, int count, const TextFieldValueRange &range, const QString &original)
{
    if (!isContentAllowed(text))
        return original;
    return stringFromValue(clampToRange(leadingNumber(text), range), count);
}

} // namespace FieldRules

// The one text-field behaviour of the property panels: numbers shown with a fixed count of
// decimals and an optional unit ("5.0S"), factors shown as percentages ("100%"), the tests that
// decide whether typed text is acceptable, and the end-of-editing rule that clamps the number to
// the companion slider's range or puts back the text the field held before editing began.
//
// Plain functions on strings, so the panels and the tests share them without a window. The
// decimal point is always '.', whatever the user's locale.
#pragma once

#include <QString>

// Whether and how an edited number is bounded: filled from the field's slider (check set, the
// slider's minimum and maximum); a field without a slider leaves the check clear.
struct TextFieldValueRange {
    bool bCheckRange = false;
    double dMinValue = 0;
    double dMaxValue = 0;
};

namespace FieldRules {

inline const QString kSecondsSuffix = QStringLiteral("S");

// The value with `count` decimals (a negative count counts as 0), rounded to nearest.
QString stringFromValue(double value, int count);
QString stringFromValue(double value, int count, const QString &suffix);
// factor x 100 with `count` decimals, then "%".
QString percentageFromValue(double factor, int count);

// Plain-number test: ASCII digits and at most one '.'; the empty text passes.
bool isContentAllowed(const QString &text);
// Number-with-unit test: the text ends with exactly the suffix and the rest passes the
// plain-number test (the unit alone passes).
bool isContentAllowed(const QString &text, const QString &suffix);
// Percentage test: digits, at most one '.' (none unless allowed) and exactly one '%', last.
bool isPercentageWithPoint(bool pointAllowed, const QString &text);

// The text without its suffix when it ends with it; otherwise unchanged (a field that holds a
// bare number keeps all its digits).
QString stringWithoutSuffix(const QString &text, const QString &suffix);
// The leading decimal number of the text; 0 when there is none.
double leadingNumber(const QString &text);
// The number in a field's text with the unit removed when present ('2.5S' -> 2.5, '25' -> 25).
double valueOfText(const QString &text, const QString &suffix);
// '12.5%' -> 0.125; a text without '%' is read as a percentage too ('50' -> 0.5).
double percentValue(const QString &text);

// End of editing in a field with a unit: the text the field shows afterwards. Unacceptable text
// gives `original` back; otherwise the number, clamped when the range asks for it, formatted
// with `count` decimals and the unit.
QString endInTextField(const QString &text, int count, const TextFieldValueRange &range, const QString &original,
                       const QString &suffix);
// The same without a unit.
QString endInTextField(const QString &text, int count, const TextFieldValueRange &range, const QString &original);

} // namespace FieldRules

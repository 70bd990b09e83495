// The text-field rules of the property panels, as tables: formatting, the acceptance tests and
// the end-of-editing rule with and without a range.
#include "inspector/NumericFieldRules.h"

#include <gtest/gtest.h>

using namespace FieldRules;

TEST(NumericFieldRules, Formatting)
{
    // A negative count of decimals behaves like zero: 2.6 with -3 rounds to a whole number, with
    // no error.
    EXPECT_EQ(stringFromValue(2.6, -3), "3");
    EXPECT_EQ(stringFromValue(5, 1, kSecondsSuffix), "5.0S");
    EXPECT_EQ(stringFromValue(7.26, 1, kSecondsSuffix), "7.3S");
    EXPECT_EQ(stringFromValue(426.6, 0), "427");
    // The value is a fraction of one, scaled by 100 and not capped, so 1.5 shows as 150%.
    EXPECT_EQ(percentageFromValue(1, 0), "100%");
    EXPECT_EQ(percentageFromValue(0.25, 0), "25%");
    EXPECT_EQ(percentageFromValue(1.5, 0), "150%");
}

// Each text goes through all four checks, because what one kind of field accepts another must
// refuse: "12" passes as a plain number but fails where the unit is required.
TEST(NumericFieldRules, AcceptanceTests)
{
    struct Case {
        const char *text;
        bool plain, withUnit, percentWithPoint, percentWithoutPoint;
    };
    // Empty text passes only the plain check, while a lone "S" or "%" passes where that suffix is
    // expected, with no digits needed. The suffix is case-sensitive and must come once, at the
    // end.
    const Case cases[] = {
        {"", true, false, false, false},          {"12", true, false, false, false},
        {"1.5", true, false, false, false},       {"1.2.3", false, false, false, false},
        {"-1", false, false, false, false},       {"1,5", false, false, false, false},
        {" 1", false, false, false, false},       {"1e3", false, false, false, false},
        {"2S", false, true, false, false},        {"2s", false, false, false, false},
        {"S", false, true, false, false},         {"2.5S", false, true, false, false},
        {"-1S", false, false, false, false},      {"50%", false, false, true, true},
        {"12.5%", false, false, true, false},     {"%", false, false, true, true},
        {"5%%", false, false, false, false},      {"5%x%", false, false, false, false},
        {"%5", false, false, false, false},       {"1.2.3%", false, false, false, false},
        {"\xc2\xbd", false, false, false, false}, // a non-ASCII digit
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isContentAllowed(text), c.plain);
        EXPECT_EQ(isContentAllowed(text, kSecondsSuffix), c.withUnit);
        // The flag decides whether a decimal point may appear before the percent sign: "12.5%"
        // passes with true and fails with false.
        EXPECT_EQ(isPercentageWithPoint(true, text), c.percentWithPoint);
        EXPECT_EQ(isPercentageWithPoint(false, text), c.percentWithoutPoint);
    }
}

// The unit is removed only when it is there: a bare number keeps all its digits.
TEST(NumericFieldRules, ValuesStripTheSuffixOnlyWhenPresent)
{
    EXPECT_DOUBLE_EQ(valueOfText(QStringLiteral("2.5S"), kSecondsSuffix), 2.5);
    EXPECT_DOUBLE_EQ(valueOfText(QStringLiteral("25"), kSecondsSuffix), 25);
    // Unreadable text yields 0, the same as a typed zero, so the result alone cannot show that the
    // input was bad.
    EXPECT_DOUBLE_EQ(valueOfText(QStringLiteral("abc"), kSecondsSuffix), 0);
    EXPECT_EQ(stringWithoutSuffix(QStringLiteral("12"), kSecondsSuffix), "12");
    // Division by 100 does not depend on the sign being there: "50" gives 0.5 just as "12.5%"
    // gives 0.125.
    EXPECT_DOUBLE_EQ(percentValue(QStringLiteral("12.5%")), 0.125);
    EXPECT_DOUBLE_EQ(percentValue(QStringLiteral("50")), 0.5);
}

TEST(NumericFieldRules, EndOfEditingWithAUnit)
{
    const TextFieldValueRange none;
    const TextFieldValueRange oneToTwenty{true, 1, 20};
    struct Case {
        const char *typed;
        TextFieldValueRange range;
        const char *shown;
    };
    // Accepted text is parsed, limited to the range and reformatted, so "25" becomes 20 and then
    // "20.0S". Empty text or a bare unit counts as 0, which a lower bound of 1 raises to "1.0S".
    // Refused text brings back the fallback, "5.0S". With the range's flag false its bounds are
    // ignored, so "30" stays.
    const Case cases[] = {
        {"3", none, "3.0S"},         {"3S", none, "3.0S"},         {"abc", none, "5.0S"},
        {"-1S", none, "5.0S"},       {"1.2.3", none, "5.0S"},      {"2s", none, "5.0S"},
        {"", none, "0.0S"},          {"S", none, "0.0S"},          {"", oneToTwenty, "1.0S"},
        {"S", oneToTwenty, "1.0S"},  {"25", oneToTwenty, "20.0S"}, {"0.5S", oneToTwenty, "1.0S"},
        {"7.26", oneToTwenty, "7.3S"}, {"30", TextFieldValueRange{false, 1, 20}, "30.0S"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(endInTextField(QString::fromUtf8(c.typed), 1, c.range, QStringLiteral("5.0S"), kSecondsSuffix),
                  QString::fromUtf8(c.shown));
    }
}

// With no suffix passed, a typed unit makes the text invalid, so "1S" returns the fallback "7"
// instead of being read as 1.
TEST(NumericFieldRules, EndOfEditingWithoutAUnit)
{
    const TextFieldValueRange range{true, 0, 100};
    EXPECT_EQ(endInTextField(QStringLiteral("12.7"), 0, range, QStringLiteral("7")), "13");
    EXPECT_EQ(endInTextField(QStringLiteral("400"), 0, range, QStringLiteral("7")), "100");
    EXPECT_EQ(endInTextField(QStringLiteral("1S"), 0, range, QStringLiteral("7")), "7");
}

/*
 * Checks how an animated value gets its number: from an easing curve, from an expression, or from
 * keyframes that combine both. Easing curves are called directly. The other tests go through
 * Probe, which parses a whole composition around one opacity value and evaluates it against an
 * array of symbol values. Inputs set on a Probe stay until they are set again, so later checks in
 * a test build on earlier ones.
 */
#include "platform/composition/Composition.h"
#include "platform/composition/CompositionEasing.h"
#include "platform/composition/CompositionExpression.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kv;

TEST(CompositionEasing, NamedCurvesAtKnownPoints)
{
    struct Case {
        const char *name;
        double t, expected;
    };
    // Worked by hand from the formulas: smooth is 3t^2 - 2t^3, at 0.25 0.1875 - 0.03125 = 0.15625;
    // expoIn at 0.5 is 2^-5 = 0.03125. backIn dips below 0 on its way, so results are not confined
    // to 0..1.
    const Case cases[] = {
        {"linear", 0.25, 0.25},    {"step", 0.99, 0.0},        {"smooth", 0.5, 0.5},
        {"smooth", 0.25, 0.15625}, {"easeIn", 0.5, 0.25},      {"easeOut", 0.5, 0.75},
        {"easeInOut", 0.25, 0.125}, {"easeInOut", 0.75, 0.875}, {"cubicIn", 0.5, 0.125},
        {"cubicOut", 0.5, 0.875},  {"cubicInOut", 0.25, 0.0625}, {"sineIn", 0.5, 1 - std::cos(M_PI / 4)},
        {"sineOut", 0.5, std::sin(M_PI / 4)}, {"sineInOut", 0.5, 0.5}, {"expoIn", 0.5, 0.03125},
        {"expoOut", 0.5, 0.96875}, {"backIn", 0.5, -0.0876975}, {"bounceOut", 0.5, 0.765625},
    };
    for (const Case &c : cases) {
        CompositionEasing e;
        ASSERT_TRUE(CompositionEasing::fromName(QLatin1String(c.name), &e)) << c.name;
        EXPECT_NEAR(e.apply(c.t), c.expected, 1e-6) << c.name << " at " << c.t;
    }
    // Every curve starts at 0 and ends at 1 exactly, also outside 0..1.
    for (const QString &name : CompositionEasing::names()) {
        CompositionEasing e;
        ASSERT_TRUE(CompositionEasing::fromName(name, &e));
        EXPECT_EQ(e.apply(0), 0.0) << name.toStdString();
        EXPECT_EQ(e.apply(-3), 0.0) << name.toStdString();
        EXPECT_EQ(e.apply(1), 1.0) << name.toStdString();
        EXPECT_EQ(e.apply(7), 1.0) << name.toStdString();
    }
    CompositionEasing bezier;
    bezier.kind = CompositionEasing::Kind::Bezier;
    // With these control points x and y follow the same polynomial, so y equals x everywhere.
    bezier.x1 = 0; bezier.y1 = 0; bezier.x2 = 1; bezier.y2 = 1; // the straight line
    EXPECT_NEAR(bezier.apply(0.3), 0.3, 1e-6);
    bezier.x1 = 0.42; bezier.y1 = 0; bezier.x2 = 0.58; bezier.y2 = 1; // symmetric ease-in-out
    EXPECT_NEAR(bezier.apply(0.5), 0.5, 1e-6);
    EXPECT_LT(bezier.apply(0.25), 0.25);
}

namespace {

// Evaluates the opacity of the only layer of a composition at the given Time and inputs.
struct Probe {
    std::shared_ptr<const Composition> c;
    std::vector<double> env;

    // The opacity is pasted in as raw JSON, so a string needs its own quotes. On a parse error c
    // stays null, and callers must check it before using set or at.
    explicit Probe(const QByteArray &opacity, const QByteArray &inputs = "")
    {
        QString error;
        c = Composition::fromJson("{\"format\": \"korvane-composition\", \"version\": 1, \"inputs\": {" + inputs
                                      + "}, \"layers\": [{\"type\": \"color\", \"opacity\": " + opacity + "}]}",
                                  {}, &error);
        EXPECT_TRUE(c) << error.toStdString();
        // One slot for each symbol, all 0: defaults declared for inputs are not loaded here, so a
        // test has to set the inputs it uses.
        if (c) env.assign(size_t(c->symbols().count()), 0.0);
    }
    // The name must be a symbol of this composition, since its index picks the slot.
    void set(const char *name, double v) { env[size_t(c->symbols().find(QLatin1String(name)))] = v; }
    double at(double time)
    {
        set("Time", time);
        return c->layers()[0].opacity.evaluate(env.data());
    }
};

} // namespace

TEST(CompositionValues, ExpressionsFollowArithmeticRules)
{
    struct Case {
        const char *expr;
        double time, expected;
    };
    // Power binds tighter than the minus sign (-4) and groups from the right: 2 ^ 9 = 512, not 8 ^
    // 2 = 64. The remainder takes the sign of the divisor, so -1 % 3 is 2. Division by zero and
    // the root of a negative number give 0 rather than infinity or NaN.
    const Case cases[] = {
        {"\"=1 + 2 * 3\"", 0, 7},       {"\"=(1 + 2) * 3\"", 0, 9},     {"\"=-2 ^ 2\"", 0, -4},
        {"\"=2 ^ 3 ^ 2\"", 0, 512},     {"\"=7 % 3\"", 0, 1},           {"\"=-1 % 3\"", 0, 2},
        {"\"=1 / 0\"", 0, 0},           {"\"=Time * 2\"", 0.25, 0.5},   {"\"=Time < 0.5 ? 1 : 2\"", 0.7, 2},
        {"\"=Time >= 0.5 && Time <= 1\"", 0.5, 1}, {"\"=!(Time > 0) || 0\"", 0.5, 0},
        {"\"=clamp(Time, 0.2, 0.4)\"", 0.9, 0.4}, {"\"=min(3, Time, 2)\"", 1.5, 1.5},
        {"\"=linstep(0.5, 1, Time)\"", 0.75, 0.5}, {"\"=smoothstep(0, 1, Time)\"", 0.5, 0.5},
        {"\"=mix(10, 20, Time)\"", 0.1, 11}, {"\"=mod(Time, 0.3)\"", 1.0, 0.1}, {"\"=sqrt(-4)\"", 0, 0},
        {"\"=sin(pi / 2)\"", 0, 1},     {"\"=1e-1 * 10\"", 0, 1},       {"true", 0, 1},
    };
    for (const Case &c : cases) {
        Probe p(c.expr);
        if (!p.c) continue;
        EXPECT_NEAR(p.at(c.time), c.expected, 1e-9) << c.expr;
    }
}

TEST(CompositionValues, KeyframesInterpolateWithEasingAndHold)
{
    // The name in a keyframe shapes the segment that starts there: easeIn runs from 0.6 to 1.0,
    // step from 1.0 to 1.5.
    Probe p(R"({"keyframes": [[0.2, 0], [0.6, 1, "easeIn"], [1.0, 0.5, "step"], [1.5, 0]]})");
    ASSERT_TRUE(p.c);
    EXPECT_EQ(p.at(-5), 0.0);              // before the first keyframe: its value
    EXPECT_EQ(p.at(0.2), 0.0);
    EXPECT_NEAR(p.at(0.4), 0.5, 1e-12);    // linear segment
    EXPECT_EQ(p.at(0.6), 1.0);
    EXPECT_NEAR(p.at(0.8), 1 - 0.5 * 0.25, 1e-12); // easeIn (t^2) from 1 to 0.5
    EXPECT_EQ(p.at(1.2), 0.5);             // step holds
    EXPECT_EQ(p.at(1.5), 0.0);
    EXPECT_EQ(p.at(9), 0.0);               // after the last: its value
}

TEST(CompositionValues, KeyframeTimesAndValuesMayFollowInputs)
{
    // The title timing: in until MoveIn, full until MoveOut, out until 1.
    const QByteArray inputs = R"("MoveIn": {"type": "number", "default": 0.25}, "MoveOut": {"type": "number", "default": 0.75})";
    Probe p(R"({"keyframes": [[0, 0], ["=MoveIn", 1], ["=MoveOut", 1], [1, 0]]})", inputs);
    ASSERT_TRUE(p.c);
    p.set("MoveIn", 0.25);
    p.set("MoveOut", 0.75);
    // Halfway from 0 to MoveIn: 0.125 / 0.25 = 0.5.
    EXPECT_NEAR(p.at(0.125), 0.5, 1e-12);
    EXPECT_EQ(p.at(0.5), 1.0);
    EXPECT_NEAR(p.at(0.875), 0.5, 1e-12);
    // MoveIn = MoveOut = 0.75: in over three quarters, out over the last quarter.
    p.set("MoveIn", 0.75);
    EXPECT_NEAR(p.at(0.375), 0.5, 1e-12);
    EXPECT_EQ(p.at(0.75), 1.0);
    // MoveIn = MoveOut = 1: in over the whole title, no time left to go out (coincident
    // keyframes jump, and the value at the jump is the later one).
    p.set("MoveIn", 1);
    p.set("MoveOut", 1);
    EXPECT_NEAR(p.at(0.5), 0.5, 1e-12);
    EXPECT_NEAR(p.at(0.999999), 1.0, 1e-5);
    // MoveIn is still 1, so the keyframe at 0.1 moves up to 1 and the fade in keeps its full
    // length.
    p.set("MoveOut", 0.1); // out of order: treated as MoveIn
    EXPECT_NEAR(p.at(0.5), 0.5, 1e-12);
}

TEST(CompositionValues, KeyframesMayRunOnAnotherClock)
{
    // Keyframe times count in units of the clock: Time 0.5 is 5 on it, halfway from 0 to 10.
    Probe p(R"({"keyframes": [[0, 0], [10, 1]], "clock": "=Time * 10"})");
    ASSERT_TRUE(p.c);
    EXPECT_NEAR(p.at(0.5), 0.5, 1e-12);
}

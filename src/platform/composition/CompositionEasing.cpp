/*
 * Turns linear segment progress into eased progress and resolves curve names to curve kinds. A
 * curve is a plain value: fromName picks the kind from one table, and apply switches on it,
 * handing the two longer curves to helpers. The ends are settled before the switch, so the
 * formulas only see t strictly between 0 and 1.
 */
#include "platform/composition/CompositionEasing.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

struct Named {
    const char *name;
    CompositionEasing::Kind kind;
};

using K = CompositionEasing::Kind;

// Several names may share a kind: "easeIn" and "quadIn" are the same curve. Bezier has no entry,
// since a name alone cannot supply its control points.
const Named kNames[] = {
    {"linear", K::Linear}, {"step", K::Step}, {"hold", K::Step}, {"smooth", K::Smooth},
    {"easeIn", K::QuadIn}, {"easeOut", K::QuadOut}, {"easeInOut", K::QuadInOut},
    {"quadIn", K::QuadIn}, {"quadOut", K::QuadOut}, {"quadInOut", K::QuadInOut},
    {"cubicIn", K::CubicIn}, {"cubicOut", K::CubicOut}, {"cubicInOut", K::CubicInOut},
    {"sineIn", K::SineIn}, {"sineOut", K::SineOut}, {"sineInOut", K::SineInOut},
    {"expoIn", K::ExpoIn}, {"expoOut", K::ExpoOut}, {"expoInOut", K::ExpoInOut},
    {"backIn", K::BackIn}, {"backOut", K::BackOut}, {"backInOut", K::BackInOut},
    {"elasticOut", K::ElasticOut}, {"bounceOut", K::BounceOut},
};

double bounceOut(double t)
{
    // n equals d squared, so neighbouring arcs meet at exactly 1: at t = 1/d the first gives n /
    // (d * d) = 1, and the second gives 7.5625 * (0.5 / 2.75)^2 + 0.75 = 1.
    const double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) { t -= 1.5 / d; return n * t * t + 0.75; }
    if (t < 2.5 / d) { t -= 2.25 / d; return n * t * t + 0.9375; }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

// Cubic Bezier from (0,0) to (1,1) with control points (x1,y1), (x2,y2): solve x(s) = t, answer y(s).
double bezier(double t, double x1, double y1, double x2, double y2)
{
    auto coord = [](double s, double a, double b) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // The first guess is t itself, later ones are midpoints. With the default control points and t
    // = 0.25, x(0.25) = 0.15625 is too small, so lo becomes 0.25 and s becomes 0.625.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) { // bisection: monotonic in x for x1, x2 within 0..1
        const double x = coord(s, x1, x2);
        if (std::fabs(x - t) < 1e-9) break;
        if (x < t) lo = s; else hi = s;
        s = (lo + hi) / 2;
    }
    return coord(s, y1, y2);
}

} // namespace

double CompositionEasing::apply(double t) const
{
    // Written as a negation so that NaN also gives 0.
    if (!(t > 0)) return 0.0;
    if (t >= 1) return 1.0;
    const double c1 = 1.70158, c2 = c1 * 1.525, c3 = c1 + 1;
    switch (kind) {
    case K::Linear: return t;
    // Holds the start value for the whole segment; the jump to 1 comes from the t >= 1 test above.
    case K::Step: return 0.0;
    case K::Smooth: return t * t * (3 - 2 * t);
    case K::QuadIn: return t * t;
    case K::QuadOut: return 1 - (1 - t) * (1 - t);
    case K::QuadInOut: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case K::CubicIn: return t * t * t;
    case K::CubicOut: return 1 - std::pow(1 - t, 3);
    case K::CubicInOut: return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    case K::SineIn: return 1 - std::cos(t * M_PI / 2);
    case K::SineOut: return std::sin(t * M_PI / 2);
    case K::SineInOut: return -(std::cos(M_PI * t) - 1) / 2;
    case K::ExpoIn: return std::pow(2, 10 * t - 10);
    case K::ExpoOut: return 1 - std::pow(2, -10 * t);
    case K::ExpoInOut: return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
    // Leaves the 0..1 range on purpose of the formula: t = 0.5 gives about -0.088. BackOut,
    // BackInOut and ElasticOut can overshoot too, so callers must accept such values.
    case K::BackIn: return c3 * t * t * t - c1 * t * t;
    case K::BackOut: return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
    case K::BackInOut:
        return t < 0.5 ? (std::pow(2 * t, 2) * ((c2 + 1) * 2 * t - c2)) / 2
                       : (std::pow(2 * t - 2, 2) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    case K::ElasticOut: return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * (2 * M_PI / 3)) + 1;
    case K::BounceOut: return bounceOut(t);
    case K::Bezier: return bezier(t, x1, y1, x2, y2);
    }
    return t;
}

// Matching is exact and case-sensitive. A hit resets the control points to their defaults as well;
// a miss leaves *out untouched.
bool CompositionEasing::fromName(const QString &name, CompositionEasing *out)
{
    for (const Named &n : kNames) {
        if (name == QLatin1String(n.name)) {
            *out = CompositionEasing{};
            out->kind = n.kind;
            return true;
        }
    }
    return false;
}

QStringList CompositionEasing::names()
{
    QStringList list;
    for (const Named &n : kNames) list << QString::fromLatin1(n.name);
    return list;
}

} // namespace kv

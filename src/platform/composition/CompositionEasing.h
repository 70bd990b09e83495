#pragma once
// Easing curves for keyframe segments: map progress 0..1 to eased progress.

#include <QString>

namespace kv {

struct CompositionEasing {
    enum class Kind {
        Linear, Step, Smooth,
        QuadIn, QuadOut, QuadInOut,
        CubicIn, CubicOut, CubicInOut,
        SineIn, SineOut, SineInOut,
        ExpoIn, ExpoOut, ExpoInOut,
        BackIn, BackOut, BackInOut,
        ElasticOut, BounceOut,
        Bezier
    };
    Kind kind = Kind::Linear;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1; // control points of Bezier

    // Eased value of t (t is clamped to 0..1 first). Ends are exact: 0 gives 0, 1 gives 1.
    double apply(double t) const;

    // Looks a name up ("linear", "easeInOut", ...); false for an unknown name.
    static bool fromName(const QString &name, CompositionEasing *out);
    static QStringList names();
};

} // namespace kv

#pragma once
// The in-memory form of a template composition (the JSON format described in
// docs/composition-format.md). Built once by Composition::load and read-only afterwards,
// so one composition can be shared by any number of renderers and threads.

#include "platform/composition/CompositionEasing.h"
#include "platform/composition/CompositionExpression.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <vector>

namespace kv {

// An animated number: a constant, an expression over inputs and locals, or keyframes.
struct CompositionKeyframe {
    double time = 0;
    CompositionExpressionPtr timeExpr; // overrides time when set
    double value = 0;
    CompositionExpressionPtr valueExpr; // overrides value when set
    CompositionEasing ease;             // easing of the segment that starts here
};

class CompositionScalar {
public:
    CompositionScalar() = default;
    explicit CompositionScalar(double c) : constant_(c) {}

    double evaluate(const double *env) const;
    bool isConstant() const { return !expr_ && keys_.empty(); }
    double constant() const { return constant_; }

    // Keyframe value at clock value `clock`, for tests and tools.
    double valueAtClock(double clock, const double *env) const;

private:
    friend class CompositionParser;
    double constant_ = 0;
    CompositionExpressionPtr expr_;
    std::vector<CompositionKeyframe> keys_;
    int clockSlot_ = -1;                // slot read as the keyframes' clock ("Time" by default)
    CompositionExpressionPtr clockExpr_; // clock given as an expression
};

using CompositionVec2 = std::array<CompositionScalar, 2>;
using CompositionVec4 = std::array<CompositionScalar, 4>; // colours: r, g, b, a in 0..1, not premultiplied

// A string value: a constant or a string input.
struct CompositionString {
    QString constant;
    int input = -1; // index into Composition::inputs()
};

struct CompositionInput {
    enum class Type { Number, Integer, Boolean, String, Color, Image, ImageList, Dictionary };
    QString name;
    Type type = Type::Number;
    QVariant defaultValue;          // number, string, QColor, QVariantMap; invalid for pictures
    int slot = -1;                  // number, integer, boolean; "<name>.count" for image lists
    std::array<int, 4> colorSlots{{-1, -1, -1, -1}}; // "<name>.r" ... "<name>.a"
    QStringList fields;             // dictionary fields, each with slot "<name>.<field>"
    std::vector<int> fieldSlots;
};

struct CompositionMask {
    enum class Shape { Rect, RoundedRect, Ellipse, Polygon, LinearWipe, RadialWipe, AngularWipe };
    enum class Mode { Intersect, Add, Subtract };
    Shape shape = Shape::Rect;
    Mode mode = Mode::Intersect;
    bool frameSpace = false;  // coordinates in frame fractions instead of the layer's box
    bool invert = false;
    CompositionVec4 rect{{CompositionScalar(0), CompositionScalar(0), CompositionScalar(1), CompositionScalar(1)}};
    CompositionScalar radius;            // rounded rect corner radius (frame heights)
    CompositionVec2 center{{CompositionScalar(0.5), CompositionScalar(0.5)}};
    CompositionVec2 radii{{CompositionScalar(0.5), CompositionScalar(0.5)}};
    bool circle = false;                 // ellipse given by one radius (fraction of the box height)
    std::vector<CompositionVec2> points; // polygon
    CompositionScalar angle;             // wipes: direction in degrees
    CompositionScalar progress;          // wipes: 0 nothing shown, 1 all shown
    CompositionScalar feather;           // softness in frame heights
};

struct CompositionWarp {
    enum class Kind { None, Curl, Fold };
    Kind kind = Kind::None;
    CompositionScalar angle;              // curl: direction the curl travels, degrees
    CompositionScalar progress;           // curl: 0 flat .. 1 fully rolled away; fold: 0 flat .. 1 folded shut
    CompositionScalar radius{CompositionScalar(0.08)}; // curl cylinder radius, frame heights
    CompositionScalar backOpacity{CompositionScalar(0.85)};  // how much white covers the page's back
    int strips = 6;                       // fold
    bool vertical = false;                // fold: strips stacked vertically (folding along y)
    CompositionScalar anchor{CompositionScalar(0)}; // fold: 0 folds towards the left/bottom, 1 right/top, 0.5 centre
    CompositionScalar shade{CompositionScalar(0.45)}; // fold/curl: shading strength
};

struct CompositionGradientStop {
    CompositionScalar position;
    CompositionVec4 color;
};

struct CompositionLayer {
    enum class Type { Image, Color, Gradient, Text, Group, PhotoSequence };
    enum class Fit { Cover, Contain, Stretch };

    Type type = Type::Color;
    QString name;
    QString path; // for messages, e.g. "layers[2]"

    CompositionScalar visible{CompositionScalar(1)};
    CompositionVec4 frame{{CompositionScalar(0), CompositionScalar(0), CompositionScalar(1), CompositionScalar(1)}};
    CompositionVec2 anchor{{CompositionScalar(0.5), CompositionScalar(0.5)}};
    CompositionVec2 translate{{CompositionScalar(0), CompositionScalar(0)}};
    CompositionVec2 scale{{CompositionScalar(1), CompositionScalar(1)}};
    CompositionScalar rotate, rotateX, rotateY;
    CompositionScalar perspective{CompositionScalar(2.0)}; // camera distance in frame heights
    bool hasCorners = false;
    std::array<CompositionVec2, 4> corners; // bottom-left, bottom-right, top-right, top-left (frame fractions)
    CompositionScalar opacity{CompositionScalar(1)};
    CompositionScalar blur;                 // frame heights
    std::vector<CompositionMask> masks;
    bool hasShadow = false;
    CompositionVec4 shadowColor{{CompositionScalar(0), CompositionScalar(0), CompositionScalar(0), CompositionScalar(0.6)}};
    CompositionVec2 shadowOffset{{CompositionScalar(0.01), CompositionScalar(-0.01)}};
    CompositionScalar shadowBlur{CompositionScalar(0.02)};
    bool hasBorder = false;
    CompositionVec4 borderColor{{CompositionScalar(1), CompositionScalar(1), CompositionScalar(1), CompositionScalar(1)}};
    CompositionScalar borderWidth{CompositionScalar(0.01)};
    CompositionWarp warp;

    // image
    int sourceInput = -1;      // image input; -1 with currentPhoto or file
    bool currentPhoto = false; // the photo of the enclosing photo sequence
    QString file;              // picture file beside the composition (absolute path once loaded)
    Fit fit = Fit::Cover;
    CompositionVec2 align{{CompositionScalar(0.5), CompositionScalar(0.5)}};
    CompositionScalar contentScale{CompositionScalar(1)};
    CompositionVec2 contentCenter{{CompositionScalar(0.5), CompositionScalar(0.5)}};

    // colour, and text colour
    CompositionVec4 color{{CompositionScalar(1), CompositionScalar(1), CompositionScalar(1), CompositionScalar(1)}};

    // gradient
    bool radial = false;
    CompositionVec2 start{{CompositionScalar(0), CompositionScalar(0.5)}};
    CompositionVec2 end{{CompositionScalar(1), CompositionScalar(0.5)}};
    CompositionVec2 gradientCenter{{CompositionScalar(0.5), CompositionScalar(0.5)}};
    CompositionVec2 gradientRadii{{CompositionScalar(0.5), CompositionScalar(0.5)}};
    bool gradientCircle = true;
    std::vector<CompositionGradientStop> stops;

    // text
    CompositionString text;
    CompositionString font;
    CompositionScalar fontSize{CompositionScalar(36)}; // points of a frame 592 points wide
    bool bold = false;
    bool italic = false;
    int textAlign = 0; // -1 left, 0 centre, 1 right (lines of a multi-line text)
    CompositionVec2 position{{CompositionScalar(0.5), CompositionScalar(0.5)}};
    bool titlePlacement = false; // centre placed from the "X"/"Y" inputs by the title placement rule
    bool titleWrap = false;      // a title too wide for its area wraps before its font shrinks
    bool hasOutline = false;     // a stroke around the letters, under them
    CompositionVec4 outlineColor{{CompositionScalar(0), CompositionScalar(0), CompositionScalar(0), CompositionScalar(1)}};
    CompositionScalar outlineWidth{CompositionScalar(0.002)}; // frame heights

    // group
    std::vector<CompositionLayer> children;

    // photo sequence
    int imagesInput = -1;
    int countInput = -1;
    bool hasCount = false;
    CompositionScalar count;
    CompositionScalar duration{CompositionScalar(5)};
    CompositionScalar firstRatio{CompositionScalar(1)};
    CompositionScalar lastRatio{CompositionScalar(1)};
    CompositionScalar lead{CompositionScalar(0)};
    CompositionScalar trail{CompositionScalar(0)};
    int slots = 1;
    bool reverseOrder = false;
    std::shared_ptr<CompositionLayer> photo;
};

// Slots of the locals a photo sequence defines for its photo layer.
struct CompositionSequenceSlots {
    int index = -1, slot = -1, count = -1, start = -1, end = -1, length = -1, localTime = -1, progress = -1;
};

} // namespace kv

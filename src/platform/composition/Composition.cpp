/*
 * Turns a JSON composition into a tree of layers whose numbers are constants, expressions or
 * keyframes, and evaluates such numbers against an array of slot values. loadFromFile() reads the
 * text and fromJson() decodes it and runs a CompositionParser, which fills the Composition in a
 * fixed order: built-in symbols, inputs, background, outputs, variables, layers. Names must be
 * registered before later parts refer to them, so that order matters. An error is thrown as Fail
 * with the path of the bad value and caught in fromJson(), which returns null and drops the
 * half-filled object.
 */
#include "platform/composition/Composition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kv {

// ---------------------------------------------------------------------------------------------
// Animated numbers

double CompositionScalar::evaluate(const double *env) const
{
    // Keyframes win over an expression, and an expression wins over the constant. env holds one
    // value per slot, indexed by the slot numbers handed out while parsing.
    if (keys_.empty())
        return expr_ ? expr_->evaluate(env) : constant_;
    // The clock is the "clock" expression when the keyframes gave one, else the slot that
    // keyframes() stored, which is the time. With neither it stands at 0.
    const double clock = clockExpr_ ? clockExpr_->evaluate(env) : (clockSlot_ >= 0 ? env[clockSlot_] : 0.0);
    return valueAtClock(clock, env);
}

double CompositionScalar::valueAtClock(double clock, const double *env) const
{
    // Repeats the test of evaluate() because this method can also be called directly with a clock
    // of the caller's choice; front() below needs at least one key.
    if (keys_.empty())
        return expr_ ? expr_->evaluate(env) : constant_;
    auto timeOf = [&](const CompositionKeyframe &k) { return k.timeExpr ? k.timeExpr->evaluate(env) : k.time; };
    auto valueOf = [&](const CompositionKeyframe &k) { return k.valueExpr ? k.valueExpr->evaluate(env) : k.value; };
    double t0 = timeOf(keys_.front());
    // The negated test also catches a NaN clock, which then gives the first value. Up to and
    // including the first key's time the first value holds.
    if (!(clock > t0))
        return valueOf(keys_.front());
    // Walks the segments in order and carries the corrected start time along in t0. If expressions
    // give the times 0, 3 and 2, the last one counts as 3, so its segment has no length and the
    // last value applies from 3 on.
    for (size_t i = 0; i + 1 < keys_.size(); ++i) {
        const double t1 = std::max(t0, timeOf(keys_[i + 1])); // times never run backwards
        // Strictly less, so two keys at the same time make a jump: with times 0, 1, 1, 2 a clock
        // of exactly 1 skips the first two segments and starts from the later of the two keys.
        if (clock < t1) {
            // With the value 10 at time 0, 20 at time 2 and a linear easing, a clock of 0.5 gives
            // p = 0.25 and the result 12.5. The easing is taken from the key that starts the
            // segment, so the one on the last key is not used.
            const double v0 = valueOf(keys_[i]);
            const double v1 = valueOf(keys_[i + 1]);
            const double p = t1 > t0 ? (clock - t0) / (t1 - t0) : 1.0;
            return v0 + (v1 - v0) * keys_[i].ease.apply(p);
        }
        t0 = t1;
    }
    return valueOf(keys_.back());
}

// ---------------------------------------------------------------------------------------------
// Parser

namespace {

// The byte limit is applied by loadFromFile() alone; text given straight to fromJson() is not
// measured. The other limits are applied while parsing.
const int kMaxFileBytes = 8 * 1024 * 1024;
const int kMaxDepth = 24;
const int kMaxLayers = 4096;
const int kMaxKeyframes = 4096;
const int kMaxPolygonPoints = 1024;

// A dot is not allowed, which keeps declared names apart from the composed symbols that inputs()
// makes, such as "Tint.r" or "Images.count".
bool validName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Words for the "found ..." part of error messages. A missing key reads as Undefined and so comes
// out as "nothing".
QString typeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

// Thrown by CompositionParser::fail() and caught in fromJson(), so it does not leave this source
// file.
struct Fail {
    QString message;
};

} // namespace

// Fills one Composition and is then thrown away. The methods report errors by throwing, so none of
// them cleans up after a failure; the composition may be half filled at that point and must not be
// used. Slots, visibility and the layer count run on through the whole parse, so a parser serves
// one document only.
class CompositionParser {
public:
    explicit CompositionParser(Composition &c) : c_(c) {}

    void parse(const QJsonObject &root);

private:
    // Gives messages such as "layers[2].opacity: expected a number ...". Since it does not return,
    // callers go on below it as if the check had passed. An empty path, used for the root object,
    // leaves the message without a prefix.
    [[noreturn]] void fail(const QString &path, const QString &msg) { throw Fail{path.isEmpty() ? msg : path + QStringLiteral(": ") + msg}; }

    // Makes a misspelt key an error; without this it would be ignored and the default silently
    // used. Any new key must be added to the list of its object as well as to the code that reads
    // it.
    void checkKeys(const QJsonObject &o, const QString &path, std::initializer_list<const char *> allowed)
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool ok = false;
            for (const char *a : allowed)
                if (it.key() == QLatin1String(a)) ok = true;
            if (!ok)
                fail(path, QStringLiteral("unknown key \"%1\"").arg(it.key()));
        }
    }

    // A {"color", "width"} object under `key` (a border, an outline): false when absent.
    bool stroke(const QJsonObject &o, const char *key, const QString &path, CompositionVec4 &color, CompositionScalar &width)
    {
        const QString name = QLatin1String(key);
        if (!o.contains(name))
            return false;
        const QString sp = sub(path, name);
        const QJsonValue v = o.value(name);
        if (!v.isObject())
            fail(sp, QStringLiteral("expected a %1 object").arg(name));
        const QJsonObject so = v.toObject();
        // Both keys are optional: one that is missing leaves the caller's colour or width as it
        // was. The result only tells whether the object was there.
        checkKeys(so, sp, {"color", "width"});
        vector(so, "color", sp, color);
        scalar(so, "width", sp, width);
        return true;
    }

    // sub() and at() build the path that fail() prints, for example "layers[0].masks[1].feather".
    // The path is for messages and is not used to look anything up.
    static QString sub(const QString &path, const QString &key) { return path.isEmpty() ? key : path + QLatin1Char('.') + key; }
    static QString at(const QString &path, int i) { return path + QStringLiteral("[%1]").arg(i); }

    // Marks a slot whose value changes with the time (expressions reading it make the
    // composition change with time).
    void markTimeSlot(int slot)
    {
        // Only the slot of "Time" gets marked. A variable computed from the time needs no mark,
        // because parsing its own expression has already set changesWithTime_ for the whole
        // composition.
        if (size_t(slot) >= timeSlots_.size())
            timeSlots_.resize(size_t(slot) + 1, false);
        timeSlots_[size_t(slot)] = true;
    }

    // Registers a name and keeps visible_ long enough to be indexed by its slot. Passing false
    // does not hide a slot that is already visible; layer() does that by writing to visible_
    // itself.
    int addSymbol(const QString &name, bool visible)
    {
        const int slot = c_.symbols_.add(name);
        if (size_t(slot) >= visible_.size())
            visible_.resize(size_t(slot) + 1, false);
        if (visible)
            visible_[size_t(slot)] = true;
        return slot;
    }

    // The one place where expression text is compiled. visible_ goes along with the symbol table
    // because a slot may exist before, or outside, the part of the document that may use its name.
    CompositionExpressionPtr expression(const QString &text, const QString &path)
    {
        QString err;
        auto e = CompositionExpression::parse(text, c_.symbols_, visible_, &err);
        if (!e)
            fail(path, QStringLiteral("bad expression \"%1\": %2").arg(text, err));
        // The flag is only ever raised here, so one expression that reads the time is enough to
        // mark the whole composition.
        if (e->reads(timeSlots_))
            c_.changesWithTime_ = true;
        return e;
    }

    double number(const QJsonValue &v, const QString &path)
    {
        if (!v.isDouble())
            fail(path, QStringLiteral("expected a number, found %1").arg(typeName(v)));
        return v.toDouble();
    }
    QString string(const QJsonValue &v, const QString &path)
    {
        if (!v.isString())
            fail(path, QStringLiteral("expected a string, found %1").arg(typeName(v)));
        return v.toString();
    }
    bool boolean(const QJsonValue &v, const QString &path)
    {
        if (!v.isBool())
            fail(path, QStringLiteral("expected true or false, found %1").arg(typeName(v)));
        return v.toBool();
    }
    // The range is tested before the cast, so a huge number cannot overflow int. JSON has a single
    // number type, hence 3.0 is accepted as 3 while 2.5 is refused.
    int integer(const QJsonValue &v, const QString &path, int lo, int hi)
    {
        const double d = number(v, path);
        if (d != std::floor(d) || d < lo || d > hi)
            fail(path, QStringLiteral("expected a whole number from %1 to %2").arg(lo).arg(hi));
        return int(d);
    }

    // A number, "=expression" or true/false: the plain forms a keyframe value may take.
    void plain(const QJsonValue &v, const QString &path, double *out, CompositionExpressionPtr *expr)
    {
        // Sets either *out or *expr, never both, so callers pass a fresh constant and an empty
        // expression. True becomes 1 and false 0, which lets "visible": true go through the same
        // path as a number.
        if (v.isDouble()) {
            *out = v.toDouble();
        } else if (v.isBool()) {
            *out = v.toBool() ? 1 : 0;
        } else if (v.isString() && v.toString().startsWith(QLatin1Char('='))) {
            auto e = expression(v.toString().mid(1), path);
            // A constant expression is evaluated once, with no slot values, and kept as a plain
            // number. It then also takes part in checks made at load time, such as the order of
            // keyframe times.
            if (e->isConstant()) *out = e->evaluate(nullptr);
            else *expr = e;
        } else {
            fail(path, QStringLiteral("expected a number or \"=expression\", found %1").arg(typeName(v)));
        }
    }

    // Accepts a known name or the four control values x1, y1, x2, y2 of a cubic curve.
    void easing(const QJsonValue &v, const QString &path, CompositionEasing *out)
    {
        if (v.isString()) {
            if (!CompositionEasing::fromName(v.toString(), out))
                fail(path, QStringLiteral("unknown easing \"%1\" (expected one of %2)")
                               .arg(v.toString(), CompositionEasing::names().join(QStringLiteral(", "))));
            return;
        }
        if (v.isArray() && v.toArray().size() == 4) {
            const QJsonArray a = v.toArray();
            out->kind = CompositionEasing::Kind::Bezier;
            out->x1 = number(a[0], at(path, 0));
            out->y1 = number(a[1], at(path, 1));
            out->x2 = number(a[2], at(path, 2));
            out->y2 = number(a[3], at(path, 3));
            // With both x values from 0 to 1 the curve does not turn back in time, so each
            // progress has one result. The y values are free and may overshoot.
            if (out->x1 < 0 || out->x1 > 1 || out->x2 < 0 || out->x2 > 1)
                fail(path, QStringLiteral("Bezier x control values must lie from 0 to 1"));
            return;
        }
        fail(path, QStringLiteral("expected an easing name or four Bezier numbers"));
    }

    // Keyframe list shared by scalars and vectors: `dims` values per keyframe.
    void keyframes(const QJsonObject &o, const QString &path, std::vector<CompositionScalar *> targets)
    {
        // Parses one list into as many targets as the value has components. They get the same
        // times, easings and clock and differ only in their values. The list sits in a
        // {"keyframes", "clock"} object.
        checkKeys(o, path, {"keyframes", "clock"});
        const QJsonValue kv = o.value(QStringLiteral("keyframes"));
        if (!kv.isArray() || kv.toArray().isEmpty())
            fail(sub(path, QStringLiteral("keyframes")), QStringLiteral("expected a non-empty array of keyframes"));
        const QJsonArray keys = kv.toArray();
        if (keys.size() > kMaxKeyframes)
            fail(sub(path, QStringLiteral("keyframes")), QStringLiteral("more than %1 keyframes").arg(kMaxKeyframes));
        int clockSlot = c_.timeSlot_;
        CompositionExpressionPtr clockExpr;
        // Set before "clock" is looked at, so a list that runs on another input also marks the
        // composition as changing with time.
        c_.changesWithTime_ = true; // keyframes run on a clock, the time unless told otherwise
        if (o.contains(QStringLiteral("clock"))) {
            const QString cp = sub(path, QStringLiteral("clock"));
            const QString text = string(o.value(QStringLiteral("clock")), cp);
            // The leading "=" is optional here, since a clock is always an expression: "MoveIn"
            // and "=MoveIn" mean the same.
            auto e = expression(text.startsWith(QLatin1Char('=')) ? text.mid(1) : text, cp);
            clockExpr = e;
        }
        // Clears what a target held before, as the keys are appended below. constant_ may stay,
        // because keys take precedence over it when the value is evaluated.
        for (CompositionScalar *t : targets) {
            t->keys_.clear();
            t->expr_.reset();
            t->clockSlot_ = clockSlot;
            t->clockExpr_ = clockExpr;
        }
        // Starts below every number, so the first key may have any time, even a negative one.
        double lastTime = -INFINITY;
        for (int i = 0; i < keys.size(); ++i) {
            const QString kp = at(sub(path, QStringLiteral("keyframes")), i);
            // A default QJsonValue is Null, while a missing object key reads as Undefined. A key
            // without easing can therefore arrive in either form, which is why both are tested
            // before easing() is called.
            QJsonValue tv, vv, ev;
            if (keys[i].isArray()) {
                const QJsonArray a = keys[i].toArray();
                if (a.size() < 2 || a.size() > 3)
                    fail(kp, QStringLiteral("expected [time, value] or [time, value, easing]"));
                tv = a[0];
                vv = a[1];
                if (a.size() == 3) ev = a[2];
            } else if (keys[i].isObject()) {
                const QJsonObject k = keys[i].toObject();
                checkKeys(k, kp, {"t", "v", "ease"});
                if (!k.contains(QStringLiteral("t")) || !k.contains(QStringLiteral("v")))
                    fail(kp, QStringLiteral("a keyframe needs \"t\" and \"v\""));
                tv = k.value(QStringLiteral("t"));
                vv = k.value(QStringLiteral("v"));
                ev = k.value(QStringLiteral("ease"));
            } else {
                fail(kp, QStringLiteral("expected a keyframe object or array, found %1").arg(typeName(keys[i])));
            }
            CompositionKeyframe base;
            plain(tv, sub(kp, QStringLiteral("t")), &base.time, &base.timeExpr);
            // Only fixed times can be compared now. For the times 0, "=Width" and 1, the 1 is
            // checked against 0; valueAtClock() keeps a computed time from running backwards.
            // Equal times are allowed and make a jump.
            if (!base.timeExpr) {
                if (base.time < lastTime)
                    fail(sub(kp, QStringLiteral("t")), QStringLiteral("keyframe times must not decrease"));
                lastTime = base.time;
            }
            if (!ev.isUndefined() && !ev.isNull())
                easing(ev, sub(kp, QStringLiteral("ease")), &base.ease);
            const QString vp = sub(kp, QStringLiteral("v"));
            // One target takes a plain number. Several targets take a whole vector, which is
            // parsed into a scratch list and then dealt out: the colour "#FF0000" at time 0 adds a
            // key to each of four lists, with the values 1, 0, 0 and 1.
            if (targets.size() == 1) {
                CompositionKeyframe k = base;
                plain(vv, vp, &k.value, &k.valueExpr);
                targets[0]->keys_.push_back(k);
            } else {
                std::vector<CompositionScalar> comps(targets.size());
                vectorPlain(vv, vp, comps);
                for (size_t d = 0; d < targets.size(); ++d) {
                    CompositionKeyframe k = base;
                    k.value = comps[d].constant_;
                    k.valueExpr = comps[d].expr_;
                    targets[d]->keys_.push_back(k);
                }
            }
        }
    }

    // Vector of plain values (no keyframes): array of numbers/expressions, a colour, a bound input.
    void vectorPlain(const QJsonValue &v, const QString &path, std::vector<CompositionScalar> &out)
    {
        // The size of out is the number of components wanted, so the caller must set it
        // beforehand.
        const size_t n = out.size();
        if (v.isString()) {
            const QString s = v.toString();
            if (n == 4 && s.startsWith(QLatin1Char('#'))) {
                const auto rgba = hexColor(s, path);
                for (size_t i = 0; i < 4; ++i) out[i] = CompositionScalar(rgba[i]);
                return;
            }
            if (s.startsWith(QLatin1Char('='))) {
                // Looks for a colour input by name, not for a general expression: "=Tint" becomes
                // four expressions that read Tint.r, Tint.g, Tint.b and Tint.a. For any other
                // name, or when the number of components is not 4, control falls through to the
                // error.
                const int idx = c_.inputIndex(s.mid(1).trimmed());
                if (n == 4 && idx >= 0 && c_.inputs_[size_t(idx)].type == CompositionInput::Type::Color) {
                    for (size_t i = 0; i < 4; ++i) {
                        out[i] = CompositionScalar();
                        out[i].expr_ = expression(c_.symbols_.name(c_.inputs_[size_t(idx)].colorSlots[i]), path);
                    }
                    return;
                }
            }
            fail(path, n == 4 ? QStringLiteral("expected a colour (\"#RRGGBB\", \"#RRGGBBAA\", [r, g, b, a] or \"=ColourInput\")")
                              : QStringLiteral("expected an array of %1 values").arg(n));
        }
        if (!v.isArray())
            fail(path, QStringLiteral("expected an array of %1 values, found %2").arg(n).arg(typeName(v)));
        const QJsonArray a = v.toArray();
        // Three numbers where four are wanted are read as r, g, b, and the fourth component
        // becomes 1, which is opaque.
        const bool colourShort = n == 4 && a.size() == 3;
        if (size_t(a.size()) != n && !colourShort)
            fail(path, QStringLiteral("expected %1 values, found %2").arg(n).arg(a.size()));
        for (size_t i = 0; i < n; ++i) {
            if (colourShort && i == 3) { out[i] = CompositionScalar(1); continue; }
            out[i] = CompositionScalar();
            plain(a[int(i)], at(path, int(i)), &out[i].constant_, &out[i].expr_);
        }
    }

    std::array<double, 4> hexColor(const QString &s, const QString &path)
    {
        static const QRegularExpression re(QStringLiteral("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
        if (!re.match(s).hasMatch())
            fail(path, QStringLiteral("bad colour \"%1\" (expected \"#RRGGBB\" or \"#RRGGBBAA\")").arg(s));
        // Alpha starts at 1 and is replaced only when eight digits are given. "#80FF00" has 7
        // characters, so the loop runs 3 times and yields 128/255 (about 0.502), 1 and 0.
        std::array<double, 4> c{{0, 0, 0, 1}};
        for (int i = 0; i < (s.size() - 1) / 2; ++i)
            c[size_t(i)] = s.mid(1 + 2 * i, 2).toInt(nullptr, 16) / 255.0;
        return c;
    }

    void scalar(const QJsonObject &o, const char *key, const QString &path, CompositionScalar &out)
    {
        // A missing key returns before out is touched, which leaves the default of the target in
        // place. An explicit null is not missing and is refused further down.
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return;
        scalarValue(v, sub(path, QLatin1String(key)), out);
    }
    void scalarValue(const QJsonValue &v, const QString &path, CompositionScalar &out)
    {
        // Once a value is present nothing of the default may survive, otherwise an old expression
        // could hide the new constant.
        out = CompositionScalar();
        if (v.isObject()) {
            keyframes(v.toObject(), path, {&out});
            return;
        }
        plain(v, path, &out.constant_, &out.expr_);
    }

    // Same rule as scalar(): a missing key keeps the defaults. scalarShorthand allows one number
    // to stand for all components, as layer() asks for "scale".
    template <size_t N>
    void vector(const QJsonObject &o, const char *key, const QString &path, std::array<CompositionScalar, N> &out,
                bool scalarShorthand = false)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return;
        vectorValue(v, sub(path, QLatin1String(key)), out, scalarShorthand);
    }
    template <size_t N>
    void vectorValue(const QJsonValue &v, const QString &path, std::array<CompositionScalar, N> &out,
                     bool scalarShorthand = false)
    {
        if (v.isObject()) {
            // A uniform value ("scale") may be keyframed as one number for all components.
            const QJsonArray keys = v.toObject().value(QStringLiteral("keyframes")).toArray();
            // Only the first keyframe is looked at to choose between one number and a vector, so
            // all later ones must have the same form. An empty or missing list gives Null here and
            // is then reported by keyframes().
            const QJsonValue firstValue = keys.isEmpty() ? QJsonValue()
                                          : keys.first().isArray() ? keys.first().toArray().at(1)
                                                                   : keys.first().toObject().value(QStringLiteral("v"));
            // The list is parsed once and copied: {"keyframes": [[0, 1], [2, 1.5]]} makes every
            // component grow from 1 to 1.5 together.
            if (scalarShorthand && (firstValue.isDouble() || firstValue.isString())) {
                CompositionScalar s;
                keyframes(v.toObject(), path, {&s});
                for (auto &c : out) c = s;
                return;
            }
            // The pointers stay good during the call because out is a fixed array whose elements
            // do not move.
            std::vector<CompositionScalar *> targets;
            for (auto &s : out) { s = CompositionScalar(); targets.push_back(&s); }
            keyframes(v.toObject(), path, targets);
            return;
        }
        // "scale": 2 sets every component to 2, and an "=expression" is likewise shared by all of
        // them.
        if (scalarShorthand && (v.isDouble() || (v.isString() && v.toString().startsWith(QLatin1Char('='))))) {
            CompositionScalar s;
            plain(v, path, &s.constant_, &s.expr_);
            for (auto &c : out) c = s;
            return;
        }
        if (v.isArray()) { // each component may carry its own keyframes
            const QJsonArray a = v.toArray();
            const bool colourShort = N == 4 && a.size() == 3;
            if (size_t(a.size()) != N && !colourShort)
                fail(path, QStringLiteral("expected %1 values, found %2").arg(N).arg(a.size()));
            for (size_t i = 0; i < N; ++i) {
                if (colourShort && i == 3) { out[i] = CompositionScalar(1); continue; }
                // Goes through scalarValue(), not plain(), so [0.5, {"keyframes": ...}] animates
                // only the second component, on its own clock if it names one.
                scalarValue(a[int(i)], at(path, int(i)), out[i]);
            }
            return;
        }
        // What is left is a string or a wrong type; vectorPlain() resolves colours and colour
        // inputs and words the error for the rest.
        std::vector<CompositionScalar> comps(N);
        vectorPlain(v, path, comps);
        for (size_t i = 0; i < N; ++i) out[i] = comps[i];
    }

    // Texts do not use the expression language. "=Content" links to the string input of that name
    // by its index, and anything without "=" is taken literally.
    CompositionString stringValue(const QJsonValue &v, const QString &path)
    {
        CompositionString s;
        const QString text = string(v, path);
        if (text.startsWith(QLatin1Char('='))) {
            const int idx = c_.inputIndex(text.mid(1).trimmed());
            if (idx < 0 || c_.inputs_[size_t(idx)].type != CompositionInput::Type::String)
                fail(path, QStringLiteral("\"%1\" is not a published string input").arg(text.mid(1)));
            s.input = idx;
        } else {
            s.constant = text;
        }
        return s;
    }

    void inputs(const QJsonValue &v);
    void mask(const QJsonValue &v, const QString &path, CompositionMask &m);
    void layer(const QJsonValue &v, const QString &path, CompositionLayer &l, int depth, bool inSequence);
    void layerList(const QJsonValue &v, const QString &path, std::vector<CompositionLayer> &out, int depth, bool inSequence);

    Composition &c_;
    // Indexed by slot: whether an expression parsed at this moment may use the name. It changes as
    // the parse moves on.
    std::vector<bool> visible_;
    std::vector<bool> timeSlots_; // slots whose values change with the time
    // Counts over the whole tree, including groups and photo templates, not per list.
    int layerCount_ = 0;
};

// Returns the position in inputs_, or -1 for an unknown name. Layers store this position, which
// works because the list is complete before the first layer is parsed.
int Composition::inputIndex(const QString &name) const
{
    for (size_t i = 0; i < inputs_.size(); ++i)
        if (inputs_[i].name == name) return int(i);
    return -1;
}

const CompositionInput *Composition::input(const QString &name) const
{
    const int i = inputIndex(name);
    // The pointer leads into inputs_ and would be invalidated if the list grew.
    return i < 0 ? nullptr : &inputs_[size_t(i)];
}

namespace {

struct TypeName {
    const char *name;
    CompositionInput::Type type;
};
// Read in both directions: from name to type when an input is declared, and from type to name for
// the message about a wrong type.
const TypeName kInputTypes[] = {
    {"number", CompositionInput::Type::Number}, {"integer", CompositionInput::Type::Integer},
    {"boolean", CompositionInput::Type::Boolean}, {"string", CompositionInput::Type::String},
    {"color", CompositionInput::Type::Color}, {"image", CompositionInput::Type::Image},
    {"imageList", CompositionInput::Type::ImageList}, {"dictionary", CompositionInput::Type::Dictionary},
};

// The types the system expects of the inputs it sets itself.
const TypeName kSystemInputs[] = {
    {"Time", CompositionInput::Type::Number}, {"Images", CompositionInput::Type::ImageList},
    {"Image", CompositionInput::Type::Image}, {"BackgroundImage", CompositionInput::Type::Image},
    {"Count", CompositionInput::Type::Integer}, {"ImageA", CompositionInput::Type::Image},
    {"ImageB", CompositionInput::Type::Image}, {"Content", CompositionInput::Type::String},
    {"FontName", CompositionInput::Type::String}, {"FontSize", CompositionInput::Type::Number},
    {"FontColor", CompositionInput::Type::Color}, {"MoveIn", CompositionInput::Type::Number},
    {"MoveOut", CompositionInput::Type::Number}, {"X", CompositionInput::Type::Number},
    {"Y", CompositionInput::Type::Number}, {"FromInfo", CompositionInput::Type::Dictionary},
    {"ToInfo", CompositionInput::Type::Dictionary}, {"MaskInfo", CompositionInput::Type::Dictionary},
};

// Neither inputs nor variables may take these names. Most of them are symbols that parse()
// registers itself, and "Photo" is the source word of image layers. "Time" is left out because a
// document may declare it again.
const char *kReservedNames[] = {"Width", "Height", "Aspect", "Index", "Slot", "PhotoCount", "Start", "End",
                                "Length", "LocalTime", "Progress", "pi", "true", "false", "Photo"};

} // namespace

void CompositionParser::inputs(const QJsonValue &v)
{
    if (!v.isUndefined() && !v.isObject())
        fail(QStringLiteral("inputs"), QStringLiteral("expected an object of input declarations"));
    // A missing "inputs" gives an empty object, so the loop below does nothing and only "Time"
    // exists.
    const QJsonObject o = v.toObject();
    // "Time" is always there: it is the only clock.
    {
        // Must be the first entry: a "Time" declared in the document later replaces index 0 and
        // does not add a second input of that name.
        CompositionInput time;
        time.name = QStringLiteral("Time");
        time.defaultValue = 0.0;
        time.slot = c_.timeSlot_;
        c_.inputs_.push_back(time);
    }
    // QJsonObject keeps its keys sorted, so inputs and their slots follow the order of the names,
    // not the order in the file.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString name = it.key();
        const QString path = sub(QStringLiteral("inputs"), name);
        if (!validName(name))
            fail(path, QStringLiteral("input names are letters, digits and \"_\""));
        for (const char *r : kReservedNames)
            if (name == QLatin1String(r))
                fail(path, QStringLiteral("\"%1\" is a reserved name").arg(name));
        if (!it.value().isObject())
            fail(path, QStringLiteral("expected {\"type\": ..., \"default\": ...}"));
        const QJsonObject d = it.value().toObject();
        checkKeys(d, path, {"type", "default", "description"});
        const QString tn = string(d.value(QStringLiteral("type")), sub(path, QStringLiteral("type")));
        CompositionInput in;
        in.name = name;
        bool known = false;
        for (const TypeName &t : kInputTypes)
            if (tn == QLatin1String(t.name)) { in.type = t.type; known = true; }
        if (!known)
            fail(sub(path, QStringLiteral("type")), QStringLiteral("unknown input type \"%1\"").arg(tn));
        // An input with a name the system fills must have a fitting type. Integer and number stand
        // in for each other, so "Count" may be a number and "FontSize" an integer, but "Time" must
        // be a number because whole steps would not do for a clock.
        for (const TypeName &s : kSystemInputs) {
            if (name == QLatin1String(s.name)) {
                const bool ok = in.type == s.type
                                || (s.type == CompositionInput::Type::Integer && in.type == CompositionInput::Type::Number)
                                || (s.type == CompositionInput::Type::Number && in.type == CompositionInput::Type::Integer
                                    && name != QLatin1String("Time"));
                if (!ok)
                    fail(sub(path, QStringLiteral("type")), QStringLiteral("the input \"%1\" must have type \"%2\"")
                                                                .arg(name, [&] {
                                                                    for (const TypeName &t : kInputTypes)
                                                                        if (t.type == s.type) return QString::fromLatin1(t.name);
                                                                    return QString();
                                                                }()));
            }
        }
        // The description is checked for its type and then not kept.
        if (d.value(QStringLiteral("description")).isString() == false && d.contains(QStringLiteral("description")))
            fail(sub(path, QStringLiteral("description")), QStringLiteral("expected a string"));
        const QJsonValue def = d.value(QStringLiteral("default"));
        const QString dp = sub(path, QStringLiteral("default"));
        switch (in.type) {
        case CompositionInput::Type::Number:
        case CompositionInput::Type::Integer:
        case CompositionInput::Type::Boolean:
            // "Time" already has its slot from parse(), and expressions and keyframes refer to
            // that one, so no new symbol is made.
            if (name == QLatin1String("Time")) {
                in.slot = c_.timeSlot_;
            } else {
                in.slot = addSymbol(name, true);
            }
            // Without a default these types start at false or 0. Whole-number defaults are limited
            // to a thousand million either way, which fits in an int.
            if (in.type == CompositionInput::Type::Boolean)
                in.defaultValue = def.isUndefined() ? false : boolean(def, dp);
            else if (in.type == CompositionInput::Type::Integer)
                in.defaultValue = def.isUndefined() ? 0 : integer(def, dp, -1000000000, 1000000000);
            else
                in.defaultValue = def.isUndefined() ? 0.0 : number(def, dp);
            break;
        // Strings get no slot, so expressions cannot read them; they are reached through
        // stringValue().
        case CompositionInput::Type::String:
            in.defaultValue = def.isUndefined() ? QString() : string(def, dp);
            break;
        case CompositionInput::Type::Color: {
            // A colour without a default is opaque white, and three numbers leave alpha at 1.
            // Numbers are clamped, so 1.5 counts as 1.
            std::array<double, 4> rgba{{1, 1, 1, 1}};
            if (def.isString()) {
                rgba = hexColor(def.toString(), dp);
            } else if (def.isArray()) {
                const QJsonArray a = def.toArray();
                if (a.size() != 3 && a.size() != 4)
                    fail(dp, QStringLiteral("expected [r, g, b] or [r, g, b, a]"));
                for (int i = 0; i < a.size(); ++i) rgba[size_t(i)] = std::clamp(number(a[i], at(dp, i)), 0.0, 1.0);
            } else if (!def.isUndefined()) {
                fail(dp, QStringLiteral("expected a colour"));
            }
            in.defaultValue = QColor::fromRgbF(float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3]));
            // Each channel gets its own slot, for example "Tint.r". Expressions can read a single
            // channel, and vectorPlain() uses the stored slots to bind a whole colour.
            static const char *comp[] = {"r", "g", "b", "a"};
            for (int i = 0; i < 4; ++i)
                in.colorSlots[size_t(i)] = addSymbol(name + QLatin1Char('.') + QLatin1String(comp[i]), true);
            break;
        }
        case CompositionInput::Type::Image:
            if (!def.isUndefined())
                fail(dp, QStringLiteral("picture inputs have no default"));
            break;
        case CompositionInput::Type::ImageList:
            if (!def.isUndefined())
                fail(dp, QStringLiteral("picture list inputs have no default"));
            // The pictures themselves are no numbers, but their count is, so expressions may use a
            // name such as "Images.count".
            in.slot = addSymbol(name + QStringLiteral(".count"), true);
            break;
        case CompositionInput::Type::Dictionary: {
            // The default is required here because its keys define which fields exist. {"x": 0} on
            // "FromInfo" makes the symbol "FromInfo.x"; an expression that uses an undeclared
            // field finds no such symbol.
            if (!def.isObject())
                fail(dp, QStringLiteral("a dictionary input declares its fields and their default numbers"));
            const QJsonObject f = def.toObject();
            QVariantMap defaults;
            for (auto fi = f.begin(); fi != f.end(); ++fi) {
                if (!validName(fi.key()))
                    fail(sub(dp, fi.key()), QStringLiteral("field names are letters, digits and \"_\""));
                defaults.insert(fi.key(), number(fi.value(), sub(dp, fi.key())));
                // fields and fieldSlots grow together, so the same index means the same field in
                // both. Keep the two lines side by side.
                in.fields << fi.key();
                in.fieldSlots.push_back(addSymbol(name + QLatin1Char('.') + fi.key(), true));
            }
            in.defaultValue = defaults;
            break;
        }
        }
        // Overwrites the entry made at the top, which keeps "Time" at index 0 and unique.
        if (name == QLatin1String("Time")) {
            in.slot = c_.timeSlot_;
            c_.inputs_[0] = in;
        } else {
            c_.inputs_.push_back(in);
        }
    }
}

void CompositionParser::mask(const QJsonValue &v, const QString &path, CompositionMask &m)
{
    if (!v.isObject())
        fail(path, QStringLiteral("expected a mask object"));
    const QJsonObject o = v.toObject();
    // The shape is read first, because it decides which other keys are legal and how "radius" is
    // understood.
    const QString shape = string(o.value(QStringLiteral("shape")), sub(path, QStringLiteral("shape")));
    using S = CompositionMask::Shape;
    static const struct { const char *name; S shape; } shapes[] = {
        {"rect", S::Rect}, {"roundedRect", S::RoundedRect}, {"ellipse", S::Ellipse}, {"polygon", S::Polygon},
        {"linearWipe", S::LinearWipe}, {"radialWipe", S::RadialWipe}, {"angularWipe", S::AngularWipe}};
    bool found = false;
    for (const auto &s : shapes)
        if (shape == QLatin1String(s.name)) { m.shape = s.shape; found = true; }
    if (!found)
        fail(sub(path, QStringLiteral("shape")),
             QStringLiteral("unknown shape \"%1\" (expected rect, roundedRect, ellipse, polygon, linearWipe, radialWipe or angularWipe)").arg(shape));
    // Each shape has its own list of keys. The calls below read "rect", "center" and "angle"
    // without looking at the shape and rely on this check to have refused them where they do not
    // belong.
    switch (m.shape) {
    case S::Rect: checkKeys(o, path, {"shape", "rect", "feather", "invert", "mode", "space"}); break;
    case S::RoundedRect: checkKeys(o, path, {"shape", "rect", "radius", "feather", "invert", "mode", "space"}); break;
    case S::Ellipse: checkKeys(o, path, {"shape", "center", "radius", "feather", "invert", "mode", "space"}); break;
    case S::Polygon: checkKeys(o, path, {"shape", "points", "feather", "invert", "mode", "space"}); break;
    case S::LinearWipe: checkKeys(o, path, {"shape", "angle", "progress", "feather", "invert", "mode", "space"}); break;
    case S::RadialWipe: checkKeys(o, path, {"shape", "center", "progress", "feather", "invert", "mode", "space"}); break;
    case S::AngularWipe: checkKeys(o, path, {"shape", "center", "angle", "progress", "feather", "invert", "mode", "space"}); break;
    }
    vector(o, "rect", path, m.rect);
    if (m.shape == S::RoundedRect)
        scalar(o, "radius", path, m.radius);
    vector(o, "center", path, m.center);
    // An ellipse takes one radius or two. [0.3, 0.2] sets them separately; a single 0.3 is copied
    // to both and marks the mask as a circle, so that the two cases can be told apart later.
    if (m.shape == S::Ellipse && o.contains(QStringLiteral("radius"))) {
        const QJsonValue r = o.value(QStringLiteral("radius"));
        if (r.isArray() || (r.isObject() && r.toObject().value(QStringLiteral("keyframes")).toArray().first().toObject().value(QStringLiteral("v")).isArray())) {
            vectorValue(r, sub(path, QStringLiteral("radius")), m.radii);
            m.circle = false;
        } else {
            scalarValue(r, sub(path, QStringLiteral("radius")), m.radii[0]);
            m.radii[1] = m.radii[0];
            m.circle = true;
        }
    }
    if (m.shape == S::Polygon) {
        const QJsonValue pv = o.value(QStringLiteral("points"));
        const QString pp = sub(path, QStringLiteral("points"));
        // Fewer than three points enclose no area.
        if (!pv.isArray() || pv.toArray().size() < 3)
            fail(pp, QStringLiteral("a polygon needs at least 3 points"));
        const QJsonArray pts = pv.toArray();
        if (pts.size() > kMaxPolygonPoints)
            fail(pp, QStringLiteral("more than %1 points").arg(kMaxPolygonPoints));
        for (int i = 0; i < pts.size(); ++i) {
            CompositionVec2 p;
            // Every coordinate is a full value of its own, so the points may be animated or
            // computed one by one.
            vectorValue(pts[i], at(pp, i), p);
            m.points.push_back(p);
        }
    }
    scalar(o, "angle", path, m.angle);
    // Shapes that are not wipes had "progress" refused by the key check, so the error branch
    // concerns only wipes that lack it.
    if (o.contains(QStringLiteral("progress")))
        scalar(o, "progress", path, m.progress);
    else if (m.shape == S::LinearWipe || m.shape == S::RadialWipe || m.shape == S::AngularWipe)
        fail(path, QStringLiteral("a wipe needs \"progress\""));
    scalar(o, "feather", path, m.feather);
    if (o.contains(QStringLiteral("invert")))
        m.invert = boolean(o.value(QStringLiteral("invert")), sub(path, QStringLiteral("invert")));
    // Without "mode" the mask keeps its default mode; a present value must be one of the three
    // words.
    if (o.contains(QStringLiteral("mode"))) {
        const QString mode = string(o.value(QStringLiteral("mode")), sub(path, QStringLiteral("mode")));
        if (mode == QLatin1String("intersect")) m.mode = CompositionMask::Mode::Intersect;
        else if (mode == QLatin1String("add")) m.mode = CompositionMask::Mode::Add;
        else if (mode == QLatin1String("subtract")) m.mode = CompositionMask::Mode::Subtract;
        else fail(sub(path, QStringLiteral("mode")), QStringLiteral("unknown mode \"%1\" (expected intersect, add or subtract)").arg(mode));
    }
    if (o.contains(QStringLiteral("space"))) {
        const QString space = string(o.value(QStringLiteral("space")), sub(path, QStringLiteral("space")));
        // "layer" is accepted but changes nothing, as it names the default.
        if (space == QLatin1String("frame")) m.frameSpace = true;
        else if (space != QLatin1String("layer"))
            fail(sub(path, QStringLiteral("space")), QStringLiteral("expected \"layer\" or \"frame\""));
    }
}

void CompositionParser::layerList(const QJsonValue &v, const QString &path, std::vector<CompositionLayer> &out,
                                  int depth, bool inSequence)
{
    if (!v.isArray())
        fail(path, QStringLiteral("expected an array of layers, found %1").arg(typeName(v)));
    const QJsonArray a = v.toArray();
    // Sized once before the loop, so the reference given to layer() stays valid: nested layers go
    // into lists of their own and do not make this one grow.
    out.resize(size_t(a.size()));
    for (int i = 0; i < a.size(); ++i)
        layer(a[i], at(path, i), out[size_t(i)], depth, inSequence);
}

void CompositionParser::layer(const QJsonValue &v, const QString &path, CompositionLayer &l, int depth, bool inSequence)
{
    // Both limits are tested before anything else is read. The depth bounds the recursion, and the
    // count bounds the total work however the layers are spread. The outermost list has depth 0,
    // so depth 24 is still accepted and 25 is not.
    if (depth > kMaxDepth)
        fail(path, QStringLiteral("layers nested deeper than %1").arg(kMaxDepth));
    if (++layerCount_ > kMaxLayers)
        fail(path, QStringLiteral("more than %1 layers").arg(kMaxLayers));
    if (!v.isObject())
        fail(path, QStringLiteral("expected a layer object, found %1").arg(typeName(v)));
    const QJsonObject o = v.toObject();
    // Kept in the layer so that it can still be named by its place in the document after parsing.
    l.path = path;
    const QString type = string(o.value(QStringLiteral("type")), sub(path, QStringLiteral("type")));
    using T = CompositionLayer::Type;
    if (type == QLatin1String("image")) l.type = T::Image;
    else if (type == QLatin1String("color")) l.type = T::Color;
    else if (type == QLatin1String("gradient")) l.type = T::Gradient;
    else if (type == QLatin1String("text")) l.type = T::Text;
    else if (type == QLatin1String("group")) l.type = T::Group;
    else if (type == QLatin1String("photoSequence")) l.type = T::PhotoSequence;
    else fail(sub(path, QStringLiteral("type")),
              QStringLiteral("unknown layer type \"%1\" (expected image, color, gradient, text, group or photoSequence)").arg(type));

// A macro because the names must be spliced into the braces of each checkKeys() call. It is
// undefined again right after the switch.
#define KV_COMMON "type", "name", "visible", "frame", "anchor", "translate", "scale", "rotate", "rotateX", "rotateY", \
                  "perspective", "corners", "opacity", "blur", "masks", "shadow", "border", "warp"
    switch (l.type) {
    case T::Image: checkKeys(o, path, {KV_COMMON, "source", "file", "fit", "align", "contentScale", "contentCenter"}); break;
    case T::Color: checkKeys(o, path, {KV_COMMON, "color"}); break;
    case T::Gradient: checkKeys(o, path, {KV_COMMON, "gradient", "stops", "start", "end", "center", "radius"}); break;
    case T::Text: checkKeys(o, path, {KV_COMMON, "text", "font", "fontSize", "color", "bold", "italic", "align", "position", "placement", "fit", "outline"}); break;
    case T::Group: checkKeys(o, path, {KV_COMMON, "layers"}); break;
    case T::PhotoSequence:
        // A sequence takes only a few of the shared keys. The code below reads "frame", "opacity"
        // and the rest for every type, but for a sequence those keys were refused here and the
        // reads find nothing.
        checkKeys(o, path, {"type", "name", "visible", "images", "count", "duration", "firstRatio", "lastRatio", "lead",
                            "trail", "slots", "order", "photo"});
        break;
    }
#undef KV_COMMON
    if (o.contains(QStringLiteral("name")))
        l.name = string(o.value(QStringLiteral("name")), sub(path, QStringLiteral("name")));
    // A number, not a flag, so visibility can be an expression or keyframed.
    scalar(o, "visible", path, l.visible);
    vector(o, "frame", path, l.frame);
    vector(o, "anchor", path, l.anchor);
    vector(o, "translate", path, l.translate);
    vector(o, "scale", path, l.scale, true);
    scalar(o, "rotate", path, l.rotate);
    scalar(o, "rotateX", path, l.rotateX);
    scalar(o, "rotateY", path, l.rotateY);
    scalar(o, "perspective", path, l.perspective);
    // Only a constant can be judged at this point. An expression or a keyframed distance passes,
    // because its values are not known until it is evaluated.
    if (l.perspective.isConstant() && l.perspective.constant() <= 0)
        fail(sub(path, QStringLiteral("perspective")), QStringLiteral("the camera distance must be above 0"));
    if (o.contains(QStringLiteral("corners"))) {
        const QJsonValue cv = o.value(QStringLiteral("corners"));
        const QString cp = sub(path, QStringLiteral("corners"));
        // All four corners are required and their order counts, since each is stored by its
        // position in the array.
        if (!cv.isArray() || cv.toArray().size() != 4)
            fail(cp, QStringLiteral("expected four corners: bottom-left, bottom-right, top-right, top-left"));
        for (int i = 0; i < 4; ++i)
            vectorValue(cv.toArray()[i], at(cp, i), l.corners[size_t(i)]);
        l.hasCorners = true;
    }
    scalar(o, "opacity", path, l.opacity);
    scalar(o, "blur", path, l.blur);
    if (o.contains(QStringLiteral("masks"))) {
        const QJsonValue mv = o.value(QStringLiteral("masks"));
        const QString mp = sub(path, QStringLiteral("masks"));
        if (!mv.isArray())
            fail(mp, QStringLiteral("expected an array of masks"));
        const QJsonArray ma = mv.toArray();
        // Sized first and filled in place, in document order.
        l.masks.resize(size_t(ma.size()));
        for (int i = 0; i < ma.size(); ++i)
            mask(ma[i], at(mp, i), l.masks[size_t(i)]);
    }
    if (o.contains(QStringLiteral("shadow"))) {
        const QString sp = sub(path, QStringLiteral("shadow"));
        const QJsonValue sv = o.value(QStringLiteral("shadow"));
        if (!sv.isObject())
            fail(sp, QStringLiteral("expected a shadow object"));
        const QJsonObject s = sv.toObject();
        checkKeys(s, sp, {"color", "offset", "blur"});
        vector(s, "color", sp, l.shadowColor);
        vector(s, "offset", sp, l.shadowOffset);
        scalar(s, "blur", sp, l.shadowBlur);
        // Set by the mere presence of the object: an empty "shadow" switches it on with the
        // default colour, offset and blur.
        l.hasShadow = true;
    }
    l.hasBorder = stroke(o, "border", path, l.borderColor, l.borderWidth);
    if (o.contains(QStringLiteral("warp"))) {
        const QString wp = sub(path, QStringLiteral("warp"));
        const QJsonValue wv = o.value(QStringLiteral("warp"));
        if (!wv.isObject())
            fail(wp, QStringLiteral("expected a warp object"));
        const QJsonObject w = wv.toObject();
        const QString kind = string(w.value(QStringLiteral("type")), sub(wp, QStringLiteral("type")));
        // As with masks, the kind selects the legal keys, and the reads further down then take
        // whatever is present. A curl with "strips" or a fold with "angle" has already failed
        // here.
        if (kind == QLatin1String("curl")) {
            l.warp.kind = CompositionWarp::Kind::Curl;
            checkKeys(w, wp, {"type", "angle", "progress", "radius", "backOpacity", "shade"});
        } else if (kind == QLatin1String("fold")) {
            l.warp.kind = CompositionWarp::Kind::Fold;
            checkKeys(w, wp, {"type", "progress", "strips", "direction", "anchor", "shade"});
        } else {
            fail(sub(wp, QStringLiteral("type")), QStringLiteral("unknown warp \"%1\" (expected curl or fold)").arg(kind));
        }
        if (!w.contains(QStringLiteral("progress")))
            fail(wp, QStringLiteral("a warp needs \"progress\""));
        scalar(w, "angle", wp, l.warp.angle);
        scalar(w, "progress", wp, l.warp.progress);
        scalar(w, "radius", wp, l.warp.radius);
        scalar(w, "backOpacity", wp, l.warp.backOpacity);
        scalar(w, "anchor", wp, l.warp.anchor);
        scalar(w, "shade", wp, l.warp.shade);
        // A plain whole number from 1 to 64; unlike the values above it cannot be an expression or
        // animated.
        if (w.contains(QStringLiteral("strips")))
            l.warp.strips = integer(w.value(QStringLiteral("strips")), sub(wp, QStringLiteral("strips")), 1, 64);
        if (w.contains(QStringLiteral("direction"))) {
            const QString d = string(w.value(QStringLiteral("direction")), sub(wp, QStringLiteral("direction")));
            if (d == QLatin1String("vertical")) l.warp.vertical = true;
            else if (d != QLatin1String("horizontal"))
                fail(sub(wp, QStringLiteral("direction")), QStringLiteral("expected \"horizontal\" or \"vertical\""));
        }
    }

    switch (l.type) {
    case T::Image: {
        const bool hasSource = o.contains(QStringLiteral("source"));
        const bool hasFile = o.contains(QStringLiteral("file"));
        // Equal flags mean that both keys or neither were given, and both cases are refused.
        if (hasSource == hasFile)
            fail(path, QStringLiteral("an image layer needs either \"source\" or \"file\""));
        if (hasSource) {
            const QString sp = sub(path, QStringLiteral("source"));
            const QString src = string(o.value(QStringLiteral("source")), sp);
            // "Photo" is tested before the inputs. It is a reserved name, so no input can be
            // hidden by this.
            if (src == QLatin1String("Photo")) {
                if (!inSequence)
                    fail(sp, QStringLiteral("\"Photo\" is only known inside a photo sequence"));
                l.currentPhoto = true;
            } else {
                l.sourceInput = c_.inputIndex(src);
                if (l.sourceInput < 0 || c_.inputs_[size_t(l.sourceInput)].type != CompositionInput::Type::Image)
                    fail(sp, QStringLiteral("\"%1\" is not a published picture input").arg(src));
            }
        } else {
            const QString fp = sub(path, QStringLiteral("file"));
            const QString f = string(o.value(QStringLiteral("file")), fp);
            // ".." is refused only as a whole part of the path: "pics/../a.png" fails, while
            // "a..b.png" passes. The backslash test comes in addition because the split looks at
            // "/" alone.
            if (f.isEmpty() || QDir::isAbsolutePath(f) || f.split(QLatin1Char('/')).contains(QStringLiteral(".."))
                || f.contains(QLatin1Char('\\')))
                fail(fp, QStringLiteral("picture files are named relative to the composition, without \"..\""));
            l.file = QDir(c_.baseDir_).filePath(f);
            // Tested while loading, so a missing picture is reported with its path in the
            // document.
            if (!QFileInfo(l.file).isFile())
                fail(fp, QStringLiteral("no picture file \"%1\"").arg(f));
        }
        if (o.contains(QStringLiteral("fit"))) {
            const QString fp = sub(path, QStringLiteral("fit"));
            const QString fit = string(o.value(QStringLiteral("fit")), fp);
            if (fit == QLatin1String("cover")) l.fit = CompositionLayer::Fit::Cover;
            else if (fit == QLatin1String("contain")) l.fit = CompositionLayer::Fit::Contain;
            else if (fit == QLatin1String("stretch")) l.fit = CompositionLayer::Fit::Stretch;
            else fail(fp, QStringLiteral("unknown fit \"%1\" (expected cover, contain or stretch)").arg(fit));
        }
        vector(o, "align", path, l.align);
        scalar(o, "contentScale", path, l.contentScale);
        vector(o, "contentCenter", path, l.contentCenter);
        break;
    }
    case T::Color:
        vector(o, "color", path, l.color);
        break;
    case T::Gradient: {
        const QString gp = sub(path, QStringLiteral("gradient"));
        // The kind may be left out and is then linear. Both sets of geometry keys are accepted for
        // either kind.
        const QString g = o.contains(QStringLiteral("gradient")) ? string(o.value(QStringLiteral("gradient")), gp)
                                                                 : QStringLiteral("linear");
        if (g == QLatin1String("radial")) l.radial = true;
        else if (g != QLatin1String("linear")) fail(gp, QStringLiteral("expected \"linear\" or \"radial\""));
        vector(o, "start", path, l.start);
        vector(o, "end", path, l.end);
        vector(o, "center", path, l.gradientCenter);
        if (o.contains(QStringLiteral("radius"))) {
            const QJsonValue r = o.value(QStringLiteral("radius"));
            // As for the ellipse mask, an array gives two radii and a single value is copied to
            // both.
            if (r.isArray()) {
                vectorValue(r, sub(path, QStringLiteral("radius")), l.gradientRadii);
                l.gradientCircle = false;
            } else {
                scalarValue(r, sub(path, QStringLiteral("radius")), l.gradientRadii[0]);
                l.gradientRadii[1] = l.gradientRadii[0];
            }
        }
        const QString sp = sub(path, QStringLiteral("stops"));
        const QJsonValue sv = o.value(QStringLiteral("stops"));
        // Two stops is the least that makes a transition. Positions are not compared with each
        // other here, since each may be an expression or keyframed.
        if (!sv.isArray() || sv.toArray().size() < 2)
            fail(sp, QStringLiteral("a gradient needs at least two stops [position, colour]"));
        const QJsonArray stops = sv.toArray();
        for (int i = 0; i < stops.size(); ++i) {
            const QString p = at(sp, i);
            if (!stops[i].isArray() || stops[i].toArray().size() != 2)
                fail(p, QStringLiteral("expected [position, colour]"));
            CompositionGradientStop s;
            scalarValue(stops[i].toArray()[0], at(p, 0), s.position);
            // Takes any colour form, so a stop can be "#RRGGBB", a list of numbers, a colour input
            // or keyframes.
            vectorValue(stops[i].toArray()[1], at(p, 1), s.color);
            l.stops.push_back(s);
        }
        break;
    }
    case T::Text: {
        if (!o.contains(QStringLiteral("text")))
            fail(path, QStringLiteral("a text layer needs \"text\""));
        l.text = stringValue(o.value(QStringLiteral("text")), sub(path, QStringLiteral("text")));
        if (o.contains(QStringLiteral("font")))
            l.font = stringValue(o.value(QStringLiteral("font")), sub(path, QStringLiteral("font")));
        scalar(o, "fontSize", path, l.fontSize);
        vector(o, "color", path, l.color);
        if (o.contains(QStringLiteral("bold"))) l.bold = boolean(o.value(QStringLiteral("bold")), sub(path, QStringLiteral("bold")));
        if (o.contains(QStringLiteral("italic"))) l.italic = boolean(o.value(QStringLiteral("italic")), sub(path, QStringLiteral("italic")));
        // Here "align" is a word stored as -1, 0 or 1; in an image layer the same key is a vector.
        if (o.contains(QStringLiteral("align"))) {
            const QString ap = sub(path, QStringLiteral("align"));
            const QString a = string(o.value(QStringLiteral("align")), ap);
            if (a == QLatin1String("left")) l.textAlign = -1;
            else if (a == QLatin1String("center")) l.textAlign = 0;
            else if (a == QLatin1String("right")) l.textAlign = 1;
            else fail(ap, QStringLiteral("expected left, center or right"));
        }
        vector(o, "position", path, l.position);
        if (o.contains(QStringLiteral("placement"))) {
            const QString pp = sub(path, QStringLiteral("placement"));
            const QString p = string(o.value(QStringLiteral("placement")), pp);
            if (p == QLatin1String("title")) {
                // Only the presence of the two inputs is tested. Their type needs no check,
                // because inputs() has already required a number for these names.
                const CompositionInput *x = c_.input(QStringLiteral("X"));
                const CompositionInput *y = c_.input(QStringLiteral("Y"));
                if (!x || !y)
                    fail(pp, QStringLiteral("title placement needs the published inputs \"X\" and \"Y\""));
                l.titlePlacement = true;
            } else if (p != QLatin1String("position")) {
                fail(pp, QStringLiteral("expected \"title\" or \"position\""));
            }
        }
        if (o.contains(QStringLiteral("fit"))) {
            const QString fp = sub(path, QStringLiteral("fit"));
            const QString f = string(o.value(QStringLiteral("fit")), fp);
            // Depends on "placement" having been read just above, so the two blocks must stay in
            // this order.
            if (!l.titlePlacement)
                fail(fp, QStringLiteral("\"fit\" goes with \"placement\": \"title\""));
            if (f == QLatin1String("wrap")) l.titleWrap = true;
            else if (f != QLatin1String("shrink")) fail(fp, QStringLiteral("expected \"shrink\" or \"wrap\""));
        }
        l.hasOutline = stroke(o, "outline", path, l.outlineColor, l.outlineWidth);
        break;
    }
    case T::Group:
        // A missing "layers" arrives as Undefined and is refused by layerList(). inSequence is
        // handed on, so a group inside a photo template may still use "Photo".
        layerList(o.value(QStringLiteral("layers")), sub(path, QStringLiteral("layers")), l.children, depth + 1, inSequence);
        break;
    case T::PhotoSequence: {
        // There is one set of sequence slots for the whole composition, so an inner sequence would
        // overwrite the values of the outer one.
        if (inSequence)
            fail(path, QStringLiteral("photo sequences do not nest"));
        c_.changesWithTime_ = true; // its photos come and go with the time
        const QString ip = sub(path, QStringLiteral("images"));
        const QString images = o.contains(QStringLiteral("images")) ? string(o.value(QStringLiteral("images")), ip)
                                                                     : QStringLiteral("Images");
        // Without "images" the name "Images" is tried, and it is no error if that input does not
        // exist; the index is then -1. A name written in the document must exist and be a picture
        // list.
        l.imagesInput = c_.inputIndex(images);
        if (o.contains(QStringLiteral("images"))
            && (l.imagesInput < 0 || c_.inputs_[size_t(l.imagesInput)].type != CompositionInput::Type::ImageList))
            fail(ip, QStringLiteral("\"%1\" is not a published picture list input").arg(images));
        if (l.imagesInput >= 0 && c_.inputs_[size_t(l.imagesInput)].type != CompositionInput::Type::ImageList)
            l.imagesInput = -1;
        const int countIdx = c_.inputIndex(QStringLiteral("Count"));
        if (countIdx >= 0) l.countInput = countIdx;
        if (o.contains(QStringLiteral("count"))) {
            scalar(o, "count", path, l.count);
            l.hasCount = true;
        }
        // The number of photos must come from somewhere: a picture list, the "Count" input or the
        // "count" value. All three may be present at once.
        if (l.imagesInput < 0 && l.countInput < 0 && !l.hasCount)
            fail(path, QStringLiteral("a photo sequence needs a published \"Images\" or \"Count\" input, or \"count\""));
        scalar(o, "duration", path, l.duration);
        scalar(o, "firstRatio", path, l.firstRatio);
        scalar(o, "lastRatio", path, l.lastRatio);
        scalar(o, "lead", path, l.lead);
        scalar(o, "trail", path, l.trail);
        // Zero would give a photo no time at all. The check, like the one on the ratios below,
        // covers constants only.
        if (l.duration.isConstant() && !(l.duration.constant() > 0))
            fail(sub(path, QStringLiteral("duration")), QStringLiteral("the duration per photo must be above 0"));
        for (const CompositionScalar *r : {&l.firstRatio, &l.lastRatio, &l.lead, &l.trail})
            if (r->isConstant() && r->constant() < 0)
                fail(path, QStringLiteral("ratios, lead and trail must not be negative"));
        if (o.contains(QStringLiteral("slots")))
            l.slots = integer(o.value(QStringLiteral("slots")), sub(path, QStringLiteral("slots")), 1, 1000);
        if (o.contains(QStringLiteral("order"))) {
            const QString op = sub(path, QStringLiteral("order"));
            const QString ord = string(o.value(QStringLiteral("order")), op);
            if (ord == QLatin1String("reverse")) l.reverseOrder = true;
            else if (ord != QLatin1String("forward")) fail(op, QStringLiteral("expected \"forward\" or \"reverse\""));
        }
        if (o.contains(QStringLiteral("photo"))) {
            // Names such as "Index" and "Progress" have meaning only for a single photo, so they
            // are visible just while the template is parsed. The sequence's own "duration" or
            // "lead" was parsed above and cannot use them. No reset is needed when layer() throws,
            // because the parser is then discarded.
            const auto &s = c_.sequenceSlots_;
            for (int slot : {s.index, s.slot, s.count, s.start, s.end, s.length, s.localTime, s.progress})
                visible_[size_t(slot)] = true;
            // Held by pointer because a layer cannot contain another layer by value. The template
            // counts as one level deeper and is parsed with inSequence set.
            l.photo = std::make_shared<CompositionLayer>();
            layer(o.value(QStringLiteral("photo")), sub(path, QStringLiteral("photo")), *l.photo, depth + 1, true);
            for (int slot : {s.index, s.slot, s.count, s.start, s.end, s.length, s.localTime, s.progress})
                visible_[size_t(slot)] = false;
        }
        break;
    }
    }
}

void CompositionParser::parse(const QJsonObject &root)
{
    checkKeys(root, QString(), {"format", "version", "kind", "description", "background", "inputs", "outputs", "variables", "layers"});
    // toString() gives an empty string for a missing or non-string value, so those fail in the
    // same way as a wrong name.
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(Composition::kFormatName))
        fail(QStringLiteral("format"), QStringLiteral("expected \"%1\"").arg(QLatin1String(Composition::kFormatName)));
    const QJsonValue ver = root.value(QStringLiteral("version"));
    // The version must match exactly; lower numbers are refused as well as higher ones.
    if (!ver.isDouble() || ver.toDouble() != Composition::kFormatVersion)
        fail(QStringLiteral("version"), QStringLiteral("unsupported version (this program reads version %1)").arg(Composition::kFormatVersion));
    if (root.contains(QStringLiteral("kind")))
        c_.kind_ = string(root.value(QStringLiteral("kind")), QStringLiteral("kind"));
    if (root.contains(QStringLiteral("description")))
        string(root.value(QStringLiteral("description")), QStringLiteral("description"));

    // Registered before inputs() runs, because a declared "Time" reuses this slot and every
    // keyframe list takes it as its default clock. It must also be marked before the first
    // expression is parsed.
    c_.timeSlot_ = addSymbol(QStringLiteral("Time"), true);
    markTimeSlot(c_.timeSlot_);
    c_.widthSlot_ = addSymbol(QStringLiteral("Width"), true);
    c_.heightSlot_ = addSymbol(QStringLiteral("Height"), true);
    c_.aspectSlot_ = addSymbol(QStringLiteral("Aspect"), true);
    auto &s = c_.sequenceSlots_;
    // The sequence slots exist even if the composition has no photo sequence, but start out
    // hidden. layer() shows them while it parses a photo template.
    s.index = addSymbol(QStringLiteral("Index"), false);
    s.slot = addSymbol(QStringLiteral("Slot"), false);
    s.count = addSymbol(QStringLiteral("PhotoCount"), false);
    s.start = addSymbol(QStringLiteral("Start"), false);
    s.end = addSymbol(QStringLiteral("End"), false);
    s.length = addSymbol(QStringLiteral("Length"), false);
    s.localTime = addSymbol(QStringLiteral("LocalTime"), false);
    s.progress = addSymbol(QStringLiteral("Progress"), false);

    // Comes before everything below, since colours, texts, variables and layers look inputs up by
    // name.
    inputs(root.value(QStringLiteral("inputs")));

    if (root.contains(QStringLiteral("background"))) {
        std::vector<CompositionScalar> bg(4);
        // vectorPlain() takes no keyframes, and the test below also refuses expressions, so
        // "=Tint" fails even though it is a valid colour elsewhere. Channels are clamped to the
        // range 0 to 1.
        vectorPlain(root.value(QStringLiteral("background")), QStringLiteral("background"), bg);
        for (size_t i = 0; i < 4; ++i) {
            if (!bg[i].isConstant())
                fail(QStringLiteral("background"), QStringLiteral("the background is a fixed colour"));
            c_.background_[i] = std::clamp(bg[i].constant(), 0.0, 1.0);
        }
        c_.hasBackground_ = true;
    }

    if (root.contains(QStringLiteral("outputs"))) {
        const QJsonValue ov = root.value(QStringLiteral("outputs"));
        if (!ov.isArray())
            fail(QStringLiteral("outputs"), QStringLiteral("expected an array of output names"));
        const QJsonArray outs = ov.toArray();
        // An empty array is allowed and publishes nothing.
        for (int i = 0; i < outs.size(); ++i) {
            const QString name = string(outs[i], at(QStringLiteral("outputs"), i));
            if (name != QLatin1String("Indexs"))
                fail(at(QStringLiteral("outputs"), i), QStringLiteral("unknown output \"%1\" (only \"Indexs\" exists)").arg(name));
            c_.publishesIndexs_ = true;
        }
    }

    if (root.contains(QStringLiteral("variables"))) {
        const QJsonValue vv = root.value(QStringLiteral("variables"));
        if (!vv.isArray())
            fail(QStringLiteral("variables"), QStringLiteral("expected an array of {\"name\": ..., \"value\": ...}"));
        const QJsonArray vars = vv.toArray();
        for (int i = 0; i < vars.size(); ++i) {
            const QString p = at(QStringLiteral("variables"), i);
            if (!vars[i].isObject())
                fail(p, QStringLiteral("expected {\"name\": ..., \"value\": ...}"));
            const QJsonObject vo = vars[i].toObject();
            checkKeys(vo, p, {"name", "value"});
            const QString name = string(vo.value(QStringLiteral("name")), sub(p, QStringLiteral("name")));
            if (!validName(name))
                fail(sub(p, QStringLiteral("name")), QStringLiteral("variable names are letters, digits and \"_\""));
            // Finds earlier variables, built-in names and inputs that own a symbol of that name.
            // The list of reserved names then adds words that have no symbol here, such as
            // "Photo".
            if (c_.symbols_.find(name) >= 0)
                fail(sub(p, QStringLiteral("name")), QStringLiteral("\"%1\" is already defined").arg(name));
            for (const char *r : kReservedNames)
                if (name == QLatin1String(r))
                    fail(sub(p, QStringLiteral("name")), QStringLiteral("\"%1\" is a reserved name").arg(name));
            Composition::Variable var;
            if (!vo.contains(QStringLiteral("value")))
                fail(p, QStringLiteral("a variable needs \"value\""));
            // Parsed before the name is registered, so a variable can use the ones listed above it
            // but neither itself nor later ones. The list is stored in that order, and evaluating
            // it from front to back finds each value ready.
            scalarValue(vo.value(QStringLiteral("value")), sub(p, QStringLiteral("value")), var.value);
            var.slot = addSymbol(name, true); // visible only after its own definition
            c_.variables_.push_back(var);
        }
    }

    // Only a missing key is an error; an empty array gives a composition without layers.
    if (!root.contains(QStringLiteral("layers")))
        fail(QStringLiteral("layers"), QStringLiteral("missing"));
    layerList(root.value(QStringLiteral("layers")), QStringLiteral("layers"), c_.layers_, 0, false);
}

std::shared_ptr<const Composition> Composition::fromJson(const QByteArray &json, const QString &baseDir, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        // Report a line and column: offsets mean little to a template author.
        int line = 1, col = 1;
        for (int i = 0; i < pe.offset && i < json.size(); ++i) {
            if (json[i] == '\n') { ++line; col = 1; } else { ++col; }
        }
        if (error) *error = QStringLiteral("line %1, column %2: %3").arg(line).arg(col).arg(pe.errorString());
        return nullptr;
    }
    if (!doc.isObject()) {
        if (error) *error = QStringLiteral("the composition must be a JSON object");
        return nullptr;
    }
    auto c = std::make_shared<Composition>();
    // Must be set before parsing, because image layers resolve and check their files against it at
    // once.
    c->baseDir_ = baseDir;
    try {
        CompositionParser p(*c);
        p.parse(doc.object());
    } catch (const Fail &f) {
        if (error) *error = f.message;
        return nullptr;
    }
    return c;
}

std::shared_ptr<const Composition> Composition::loadFromFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: cannot open (%2)").arg(path, f.errorString());
        return nullptr;
    }
    // Tested before reading, so an oversized file is not loaded into memory first.
    if (f.size() > kMaxFileBytes) {
        if (error) *error = QStringLiteral("%1: larger than %2 bytes").arg(path).arg(kMaxFileBytes);
        return nullptr;
    }
    const QByteArray data = f.readAll();
    QString err;
    // The folder of the file becomes the base for picture files, so a composition can be moved
    // together with its pictures.
    auto c = fromJson(data, QFileInfo(path).absolutePath(), &err);
    // A local string collects the message, so the file name can be put in front and a null error
    // pointer needs no special care.
    if (!c && error)
        *error = QStringLiteral("%1: %2").arg(path, err);
    return c;
}

} // namespace kv

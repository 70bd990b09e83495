/*
 * Makes picture filters by name and turns their parameters into lazy pictures. A process-wide
 * registry, guarded by one mutex, maps each name to a constructor. The built-in names share one
 * class, which points into a constant table of default values and build functions; asking for the
 * output runs the build function on the current values and wraps the resulting node in a Picture.
 * Filter objects have no lock of their own. Archiving writes the name and the plain values, and
 * reading back makes a default filter by name and then sets the stored values over it.
 */
#include "platform/picture/Filter.h"

#include "platform/picture/PictureNodes.h"

#include <QRectF>
#include <QTransform>
#include <QtDebug>

#include <map>
#include <mutex>

namespace kv {

using namespace picture_detail;

namespace {

// ---------------------------------------------------------------------------------------
// Parameter readers

Color colorValue(const QVariant &v, const Color &fallback)
{
    // The type has to be exactly Color; a QColor is converted below, and a missing value or one of
    // another type yields the fallback.
    if (v.canConvert<Color>() && v.userType() == qMetaTypeId<Color>())
        return v.value<Color>();
    if (v.userType() == QMetaType::QColor)
        return Color::fromQColor(v.value<QColor>());
    return fallback;
}

Vector vectorValue(const QVariant &v, const Vector &fallback)
{
    // A two-dimensional point is accepted as well as a Vector, so callers can pass a QPointF for a
    // centre.
    if (v.userType() == qMetaTypeId<Vector>())
        return v.value<Vector>();
    if (v.userType() == QMetaType::QPointF) {
        const QPointF p = v.toPointF();
        return Vector::xy(p.x(), p.y());
    }
    return fallback;
}

Picture pictureValue(const QVariant &v)
{
    // A missing value and one of the wrong type both become the null picture, which callers treat
    // as no input.
    return v.userType() == qMetaTypeId<Picture>() ? v.value<Picture>() : Picture();
}

// ---------------------------------------------------------------------------------------
// Built-in kinds

struct Kind {
    // No entry holds an input picture, which is why resetting to these values also clears the
    // inputs.
    QVariantMap defaults;
    // Runs with a non-null input unless needsInput is false, so the functions use in.node()
    // without checking.
    std::function<Picture(const Filter &, const Picture &input)> build;
    bool needsInput = true;
};

// The one class behind all built-in names; what differs between them is the Kind it points to.
class StandardFilter final : public Filter {
public:
    // The defaults are loaded here because the base constructor runs before kind_ is set. The
    // class is final, so the virtual call can reach no other override.
    StandardFilter(const QString &name, const Kind *kind) : Filter(name), kind_(kind) { setDefaults(); }

    void setDefaults() override { values_ = kind_->defaults; }

    // Nothing is cached: each call builds from the values as they are now, and a picture returned
    // earlier does not follow later changes to the parameters.
    Picture outputImage() const override
    {
        const Picture input = inputImage();
        if (kind_->needsInput && input.isNull())
            return Picture();
        return kind_->build(*this, input);
    }

    // The copy constructor duplicates the parameter map and shares the Kind pointer, so changing
    // one filter leaves the other alone.
    std::shared_ptr<Filter> copy() const override { return std::make_shared<StandardFilter>(*this); }

private:
    // Not owned. It points into the table of builtinKinds(), which is never changed after it is
    // built, so the address holds.
    const Kind *kind_;
};

QVariant num(double v) { return QVariant(v); }
QVariant col(double r, double g, double b, double a = 1) { return QVariant::fromValue(Color{r, g, b, a}); }
QVariant vec(double x, double y) { return QVariant::fromValue(Vector::xy(x, y)); }
QVariant vec3(double x, double y, double z) { return QVariant::fromValue(Vector::xyz(x, y, z)); }

Picture fromNode(NodePtr node) { return Picture(std::move(node)); }

// Puts the input over, in or out of the background picture according to the mode. Without a
// background the result is the null picture, not the bare input.
Picture compositeOf(CompositeMode mode, const Filter &f, const Picture &input)
{
    const Picture background = pictureValue(f.value(kInputBackgroundImageKey));
    if (background.isNull())
        return Picture();
    return fromNode(makeComposite(mode, input.node(), background.node()));
}

const std::map<QString, Kind> &builtinKinds()
{
    // Built once, on first use; C++ makes that initialisation safe between threads. Most defaults
    // appear twice, in the map and as the fallback in the build function, because setValue() with
    // an invalid value removes a key and the fallback then applies. Keep the two in step: if they
    // differ, removing a parameter gives another result than resetting it.
    static const std::map<QString, Kind> kinds = [] {
        std::map<QString, Kind> k;
        k[QStringLiteral("CIColorControls")] = Kind{
            {{QStringLiteral("inputSaturation"), num(1)}, {QStringLiteral("inputBrightness"), num(0)},
             {QStringLiteral("inputContrast"), num(1)}},
            [](const Filter &f, const Picture &in) {
                return fromNode(makeColorMatrix(in.node(), colorControlsMatrix(
                    f.number(QStringLiteral("inputSaturation"), 1), f.number(QStringLiteral("inputBrightness"), 0),
                    f.number(QStringLiteral("inputContrast"), 1))));
            }};
        k[QStringLiteral("CIHueAdjust")] = Kind{
            {{QStringLiteral("inputAngle"), num(0)}},
            [](const Filter &f, const Picture &in) {
                return fromNode(makeColorMatrix(in.node(), hueAdjustMatrix(f.number(QStringLiteral("inputAngle")))));
            }};
        k[QStringLiteral("CIExposureAdjust")] = Kind{
            {{QStringLiteral("inputEV"), num(0)}},
            [](const Filter &f, const Picture &in) {
                return fromNode(makeColorMatrix(in.node(), exposureMatrix(f.number(QStringLiteral("inputEV")))));
            }};
        k[QStringLiteral("CIColorInvert")] = Kind{
            {}, [](const Filter &, const Picture &in) { return fromNode(makeColorMatrix(in.node(), invertMatrix())); }};
        k[QStringLiteral("CIColorMonochrome")] = Kind{
            {{QStringLiteral("inputColor"), col(0.6, 0.45, 0.3)}, {QStringLiteral("inputIntensity"), num(1)}},
            [](const Filter &f, const Picture &in) {
                const Color c = colorValue(f.value(QStringLiteral("inputColor")), Color{0.6, 0.45, 0.3, 1});
                return fromNode(makeColorMatrix(in.node(), monochromeMatrix(c, f.number(QStringLiteral("inputIntensity"), 1))));
            }};
        k[QStringLiteral("CISepiaTone")] = Kind{
            {{QStringLiteral("inputIntensity"), num(1)}},
            [](const Filter &f, const Picture &in) {
                return fromNode(makeColorMatrix(in.node(), sepiaMatrix(f.number(QStringLiteral("inputIntensity"), 1))));
            }};
        k[QStringLiteral("CIGaussianBlur")] = Kind{
            {{QStringLiteral("inputRadius"), num(10)}},
            [](const Filter &f, const Picture &in) {
                // Blur, gloom and bloom share one node maker. Plain blur has no intensity
                // parameter, so it passes a fixed 1.
                return fromNode(makeBlur(in.node(), f.number(QStringLiteral("inputRadius"), 10), BlurMode::Blur, 1));
            }};
        k[QStringLiteral("CISharpenLuminance")] = Kind{
            {{QStringLiteral("inputSharpness"), num(0.4)}, {QStringLiteral("inputRadius"), num(1.69)}},
            [](const Filter &f, const Picture &in) {
                return fromNode(makeSharpenLuminance(in.node(), f.number(QStringLiteral("inputSharpness"), 0.4),
                                                     f.number(QStringLiteral("inputRadius"), 1.69)));
            }};
        k[QStringLiteral("CIGloom")] = Kind{
            {{QStringLiteral("inputRadius"), num(10)}, {QStringLiteral("inputIntensity"), num(0.5)}},
            [](const Filter &f, const Picture &in) {
                return fromNode(makeBlur(in.node(), f.number(QStringLiteral("inputRadius"), 10), BlurMode::Gloom,
                                         f.number(QStringLiteral("inputIntensity"), 0.5)));
            }};
        k[QStringLiteral("CIBloom")] = Kind{
            {{QStringLiteral("inputRadius"), num(10)}, {QStringLiteral("inputIntensity"), num(0.5)}},
            [](const Filter &f, const Picture &in) {
                return fromNode(makeBlur(in.node(), f.number(QStringLiteral("inputRadius"), 10), BlurMode::Bloom,
                                         f.number(QStringLiteral("inputIntensity"), 0.5)));
            }};
        k[QStringLiteral("CIHexagonalPixellate")] = Kind{
            {{QStringLiteral("inputCenter"), vec(150, 150)}, {QStringLiteral("inputScale"), num(8)}},
            [](const Filter &f, const Picture &in) {
                const Vector c = vectorValue(f.value(QStringLiteral("inputCenter")), Vector::xy(150, 150));
                return fromNode(makeHexagonalPixellate(in.node(), c.x, c.y, f.number(QStringLiteral("inputScale"), 8)));
            }};
        k[QStringLiteral("CILineScreen")] = Kind{
            {{QStringLiteral("inputCenter"), vec(150, 150)}, {QStringLiteral("inputAngle"), num(0)},
             {QStringLiteral("inputWidth"), num(6)}, {QStringLiteral("inputSharpness"), num(0.7)}},
            [](const Filter &f, const Picture &in) {
                const Vector c = vectorValue(f.value(QStringLiteral("inputCenter")), Vector::xy(150, 150));
                return fromNode(makeLineScreen(in.node(), c.x, c.y, f.number(QStringLiteral("inputAngle")),
                                               f.number(QStringLiteral("inputWidth"), 6),
                                               f.number(QStringLiteral("inputSharpness"), 0.7)));
            }};
        k[QStringLiteral("CISpotLight")] = Kind{
            {{QStringLiteral("inputLightPosition"), vec3(400, 600, 150)},
             {QStringLiteral("inputLightPointsAt"), vec3(200, 200, 0)},
             {QStringLiteral("inputBrightness"), num(3)}, {QStringLiteral("inputConcentration"), num(0.1)},
             {QStringLiteral("inputColor"), col(1, 1, 1)}},
            [](const Filter &f, const Picture &in) {
                const Vector p = vectorValue(f.value(QStringLiteral("inputLightPosition")), Vector::xyz(400, 600, 150));
                const Vector a = vectorValue(f.value(QStringLiteral("inputLightPointsAt")), Vector::xyz(200, 200, 0));
                // The node maker takes plain arrays of three, so a fourth vector component is
                // dropped.
                const double pos[3] = {p.x, p.y, p.z}, at[3] = {a.x, a.y, a.z};
                return fromNode(makeSpotLight(in.node(), pos, at, f.number(QStringLiteral("inputBrightness"), 3),
                                              f.number(QStringLiteral("inputConcentration"), 0.1),
                                              colorValue(f.value(QStringLiteral("inputColor")), Color::white())));
            }};
        // The compositing kinds have no defaults; a new one gives the null picture until both
        // input and background are set.
        k[QStringLiteral("CISourceOverCompositing")] = Kind{
            {}, [](const Filter &f, const Picture &in) { return compositeOf(CompositeMode::SourceOver, f, in); }};
        k[QStringLiteral("CISourceInCompositing")] = Kind{
            {}, [](const Filter &f, const Picture &in) { return compositeOf(CompositeMode::SourceIn, f, in); }};
        k[QStringLiteral("CIDestinationOutCompositing")] = Kind{
            {}, [](const Filter &f, const Picture &in) { return compositeOf(CompositeMode::DestinationOut, f, in); }};
        k[QStringLiteral("CIAffineTransform")] = Kind{
            {{QStringLiteral("inputTransform"), QVariant::fromValue(QTransform())}},
            [](const Filter &f, const Picture &in) {
                const QVariant t = f.value(QStringLiteral("inputTransform"));
                // A value of any other type counts as the identity, leaving the picture where it
                // is.
                return in.transformed(t.userType() == QMetaType::QTransform ? t.value<QTransform>() : QTransform());
            }};
        k[QStringLiteral("CICrop")] = Kind{
            {{QStringLiteral("inputRectangle"), QVariant::fromValue(infiniteRect())}},
            [](const Filter &f, const Picture &in) {
                const QVariant v = f.value(QStringLiteral("inputRectangle"));
                // Starts as the infinite rectangle, so a missing value or one of an unsupported
                // type crops nothing.
                QRectF r = infiniteRect();
                if (v.userType() == QMetaType::QRectF || v.userType() == QMetaType::QRect) {
                    r = v.toRectF();
                } else if (v.userType() == qMetaTypeId<Vector>()) {
                    // The third and fourth components are width and height, not a far corner: (10,
                    // 20, 100, 50) reaches x = 110 and y = 70.
                    const Vector c = v.value<Vector>();
                    r = QRectF(c.x, c.y, c.z, c.w);
                }
                return in.cropped(r);
            }};
        Kind constant{
            {{QStringLiteral("inputColor"), col(0, 0, 0)}},
            [](const Filter &f, const Picture &) {
                return Picture::withColor(colorValue(f.value(QStringLiteral("inputColor")), Color::black()));
            }};
        // Must be set before the entry is copied into the table. With the default of true,
        // outputImage() would return the null picture for this generator, which has no input.
        constant.needsInput = false;
        k[QStringLiteral("CIConstantColorGenerator")] = constant;
        return k;
    }();
    return kinds;
}

// ---------------------------------------------------------------------------------------
// Registry

struct Registration {
    Filter::Constructor constructor;
    QVariantMap attributes;
};

struct Registry {
    std::mutex mutex;
    std::map<QString, Registration> entries;

    // Runs inside the static initialisation in registry(), before another thread can get at the
    // entries, so it takes no lock.
    Registry()
    {
        for (const auto &[name, kind] : builtinKinds()) {
            // The constructor function captures this address rather than a copy of the Kind.
            // Entries of a std::map do not move, so every filter of a name can share it.
            const Kind *k = &kind;
            // The display name is the name without its first two characters, so CIGloom shows as
            // Gloom.
            entries[name] = Registration{
                [k](const QString &n) { return std::shared_ptr<Filter>(std::make_shared<StandardFilter>(n, k)); },
                {{kAttributeFilterDisplayName, name.mid(2)}}};
        }
    }
};

Registry &registry()
{
    // Never deleted, so the mutex and the entries remain usable while static objects are being
    // destroyed at exit.
    static Registry *r = new Registry();
    return *r;
}

// Archive forms of the non-number parameter types.
QVariant archiveValue(const QVariant &v)
{
    // Non-number types become a small map with a type tag and a list of numbers, which
    // unarchiveValue() reads back by tag and count.
    auto tagged = [](const char *type, const QVariantList &components) {
        return QVariantMap{{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("components"), components}};
    };
    if (v.userType() == qMetaTypeId<Color>()) {
        const Color c = v.value<Color>();
        return tagged("color", {c.red, c.green, c.blue, c.alpha});
    }
    if (v.userType() == qMetaTypeId<Vector>()) {
        const Vector c = v.value<Vector>();
        QVariantList l{c.x, c.y, c.z, c.w};
        // Stores as many components as the vector declares, so a centre of (150, 150) is written
        // as two numbers and comes back with a count of 2.
        return tagged("vector", l.mid(0, c.count));
    }
    if (v.userType() == QMetaType::QTransform) {
        const QTransform t = v.value<QTransform>();
        // Holds the six affine numbers; the projective terms of a QTransform are not stored.
        return tagged("transform", {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()});
    }
    if (v.userType() == QMetaType::QRectF) {
        const QRectF r = v.toRectF();
        return tagged("rect", {r.x(), r.y(), r.width(), r.height()});
    }
    // An invalid result tells archiveDictionary() to leave the entry out.
    if (v.userType() == qMetaTypeId<Picture>())
        return QVariant();
    // Integers and booleans are widened to double here. Strings are refused even though QVariant
    // could convert numeric ones, in line with number().
    if (v.canConvert<double>() && v.userType() != QMetaType::QString)
        return v.toDouble();
    return QVariant();
}

QVariant unarchiveValue(const QVariant &v)
{
    if (v.userType() != QMetaType::QVariantMap)
        return v.canConvert<double>() ? QVariant(v.toDouble()) : QVariant();
    const QVariantMap m = v.toMap();
    const QString type = m.value(QStringLiteral("type")).toString();
    const QVariantList l = m.value(QStringLiteral("components")).toList();
    // Reads past the end as 0, which fills the unused components of a vector shorter than four.
    auto at = [&](int i) { return i < l.size() ? l.at(i).toDouble() : 0.0; };
    if (type == QLatin1String("color") && l.size() == 4)
        return QVariant::fromValue(Color{at(0), at(1), at(2), at(3)});
    // The list length becomes the vector's count. Two numbers give z = 0, w = 0 and a count of 2.
    if (type == QLatin1String("vector") && l.size() <= 4)
        return QVariant::fromValue(Vector{at(0), at(1), at(2), at(3), int(l.size())});
    if (type == QLatin1String("transform") && l.size() == 6)
        return QVariant::fromValue(QTransform(at(0), at(1), at(2), at(3), at(4), at(5)));
    if (type == QLatin1String("rect") && l.size() == 4)
        return QVariant(QRectF(at(0), at(1), at(2), at(3)));
    // An unknown tag or a wrong number of components ends here, and the caller then keeps the
    // filter's default for that key.
    return QVariant();
}

} // namespace

// ---------------------------------------------------------------------------------------

Filter::Filter(const QString &name) : name_(name) {}

Filter::~Filter() = default;

std::shared_ptr<Filter> Filter::withName(const QString &name)
{
    // The constructor is copied under the lock and called after its release. A constructor may
    // itself ask for another filter by name, which would deadlock on this non-recursive mutex if
    // it were still held.
    Constructor constructor;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.entries.find(name);
        if (it != r.entries.end())
            constructor = it->second.constructor;
    }
    if (!constructor) {
        qWarning("filterWithName: no filter named %s", qPrintable(name));
        return nullptr;
    }
    // The constructor's result is passed on unchecked, so a registered constructor that returns
    // null makes this return null without a log entry.
    return constructor(name);
}

bool Filter::registerFilterName(const QString &name, Constructor constructor,
                                const QVariantMap &classAttributes)
{
    if (name.isEmpty() || !constructor)
        return false;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Replacing a name swaps both constructor and attributes, built-in names included. Filters
    // already made keep the behaviour they were created with.
    r.entries[name] = Registration{std::move(constructor), classAttributes};
    return true;
}

bool Filter::isRegistered(const QString &name)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.entries.count(name) > 0;
}

QStringList Filter::filterNames()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The names come out sorted, since std::map iterates in key order.
    QStringList names;
    for (const auto &entry : r.entries)
        names << entry.first;
    return names;
}

QVariantMap Filter::classAttributes(const QString &name)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.entries.find(name);
    // Returns a copy taken under the lock. An unknown name gives the same empty map as a kind
    // registered without attributes; isRegistered() tells them apart.
    return it == r.entries.end() ? QVariantMap() : it->second.attributes;
}

// The base class knows no defaults and empties the map; kinds that have defaults override this.
void Filter::setDefaults()
{
    values_.clear();
}

void Filter::setValue(const QVariant &value, const QString &key)
{
    // An invalid value removes the key instead of storing it, so value() then returns an invalid
    // QVariant and the build functions use their fallbacks.
    if (value.isValid())
        values_.insert(key, value);
    else
        values_.remove(key);
}

QVariant Filter::value(const QString &key) const
{
    return values_.value(key);
}

Picture Filter::inputImage() const
{
    // Reads the map directly, as number() does, so a subclass that overrides value() does not
    // affect either of them.
    return pictureValue(values_.value(kInputImageKey));
}

double Filter::number(const QString &key, double fallback) const
{
    const QVariant v = values_.value(key);
    // A numeric string such as "3" gives the fallback, not 3. Other types are left to QVariant's
    // own conversion, with ok catching those that fail.
    if (!v.isValid() || v.userType() == QMetaType::QString)
        return fallback;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

QVariantMap Filter::archiveDictionary() const
{
    QVariantMap values;
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        const QVariant v = archiveValue(it.value());
        // Pictures are among the entries dropped here, so inputs have to be set again on a
        // restored filter.
        if (v.isValid())
            values.insert(it.key(), v);
    }
    return QVariantMap{{QStringLiteral("name"), name_}, {QStringLiteral("values"), values}};
}

std::shared_ptr<Filter> Filter::fromArchiveDictionary(const QVariantMap &dictionary)
{
    const QVariant name = dictionary.value(QStringLiteral("name"));
    if (name.userType() != QMetaType::QString)
        return nullptr;
    // The filter starts with its defaults, so keys absent from the archive keep them. A parameter
    // that had been removed before archiving therefore returns with its default value.
    auto filter = withName(name.toString());
    if (!filter)
        return nullptr;
    const QVariantMap values = dictionary.value(QStringLiteral("values")).toMap();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QVariant v = unarchiveValue(it.value());
        // Goes through the virtual setValue(), so a subclass sees each restored parameter as if a
        // caller had set it.
        if (v.isValid())
            filter->setValue(v, it.key());
    }
    return filter;
}

} // namespace kv

#include "media/EffectManager.h"

#include "media/ArrayFilter.h"

#include <QtDebug>

namespace {

// Numbers are stored as 32-bit floats, as the effects were tuned with them.
QVariant f32(double v)
{
    return QVariant(float(v));
}

QVariant colour(double r, double g, double b, double a = 1.0)
{
    return QVariant::fromValue(kv::Color{r, g, b, a});
}

QVariant vector(double x, double y)
{
    return QVariant::fromValue(kv::Vector::xy(x, y));
}

QVariant vector(double x, double y, double z)
{
    return QVariant::fromValue(kv::Vector::xyz(x, y, z));
}

// A filter of the kind with its defaults and the given parameters; nullptr for an unknown kind.
FilterRef configured(const char *kind, const QList<QPair<const char *, QVariant>> &parameters = {})
{
    FilterRef filter = kv::Filter::withName(QLatin1String(kind));
    if (!filter)
        return nullptr;
    filter->setDefaults();
    for (const auto &p : parameters)
        filter->setValue(p.second, QLatin1String(p.first));
    return filter;
}

FilterRef colorControls(double saturation, double brightness, double contrast)
{
    return configured("CIColorControls", {{"inputSaturation", f32(saturation)},
                                          {"inputBrightness", f32(brightness)},
                                          {"inputContrast", f32(contrast)}});
}

FilterRef monochrome(double r, double g, double b)
{
    return configured("CIColorMonochrome", {{"inputColor", colour(r, g, b)}, {"inputIntensity", f32(1.0)}});
}

FilterRef chain(const QList<FilterRef> &members)
{
    auto filter = kv::Filter::withName(QStringLiteral("ArrayFilter"));
    auto array = std::dynamic_pointer_cast<ArrayFilter>(filter);
    if (!array)
        return nullptr;
    QList<FilterRef> kept;
    for (const auto &m : members) {
        if (m)
            kept.append(m);
    }
    array->setFilters(kept);
    return array;
}

} // namespace

EffectManager::EffectManager() : effects_(makeEffects()) {}

std::shared_ptr<EffectManager> EffectManager::manager()
{
    static std::shared_ptr<EffectManager> instance = [] {
        ArrayFilter::initialize();
        return std::make_shared<EffectManager>();
    }();
    return instance;
}

QVariantMap EffectManager::makeEffects() const
{
    ArrayFilter::initialize();  // "Blackout B&W" and "Glow" are made by that name
    const QList<QPair<QString, FilterRef>> table = {
        {QStringLiteral("1935"), colorControls(0, 0.00949, 1.353)},
        {QStringLiteral("1955"), colorControls(0, 0.3592, 1.6258)},
        {QStringLiteral("1960"), colorControls(0.664, 0.2781, 1.407)},
        {QStringLiteral("1970"), colorControls(0.8281, 0.1744, 1.5788)},
        {QStringLiteral("Color Invert"), configured("CIColorInvert")},
        {QStringLiteral("Exposure"), configured("CIExposureAdjust", {{"inputEV", f32(3.0)}})},
        {QStringLiteral("Blur"), configured("CIGaussianBlur", {{"inputRadius", f32(10)}})},
        {QStringLiteral("Sharpen"), configured("CISharpenLuminance", {{"inputSharpness", f32(10)}})},
        {QStringLiteral("Vibrance"), colorControls(1.58, -0.02, 1.08)},
        {QStringLiteral("Big Softie"), colorControls(0.718, 0, 1.0)},
        {QStringLiteral("SpotLight"),
         configured("CISpotLight", {{"inputLightPosition", vector(400, 400, 1000)},
                                    {"inputLightPointsAt", vector(200, 200, 0)},
                                    {"inputBrightness", f32(4.5)},
                                    {"inputConcentration", f32(1.5)},
                                    {"inputColor", colour(1, 1, 1, 1)}})},
        {QStringLiteral("Line Screen"),
         configured("CILineScreen", {{"inputCenter", vector(0, 0)}, {"inputAngle", f32(180)},
                                     {"inputWidth", f32(5)}, {"inputSharpness", f32(0.7)}})},
        {QStringLiteral("Black White"), monochrome(0.6, 0.6, 0.6)},
        {QStringLiteral("Blackout B&W"),
         chain({monochrome(0.6, 0.6, 0.6), configured("CIExposureAdjust", {{"inputEV", f32(2.5478)}})})},
        {QStringLiteral("Color Control"), configured("CIHueAdjust", {{"inputAngle", f32(3.14)}})},
        {QStringLiteral("Monochrome"), monochrome(132 / 255.0, 97 / 255.0, 153 / 255.0)},
        {QStringLiteral("Glow"),
         chain({configured("CIGloom", {{"inputRadius", f32(30)}, {"inputIntensity", f32(1.0)}}),
                colorControls(1.0, 0.25, 2.2)})},
        {QStringLiteral("Gloom"), configured("CIGloom", {{"inputRadius", f32(30)}, {"inputIntensity", f32(1.0)}})},
        {QStringLiteral("Bloom"), configured("CIBloom", {{"inputRadius", f32(40)}, {"inputIntensity", f32(1.0)}})},
        {QStringLiteral("Pixellate"),
         configured("CIHexagonalPixellate", {{"inputCenter", vector(0, 0)}, {"inputScale", f32(8)}})},
        {QStringLiteral("Bright"), colorControls(1.9, 0.3, 1.78)},
        {QStringLiteral("Copper"), monochrome(43 / 255.0, 222 / 255.0, 248 / 255.0)},
        {QStringLiteral("Classical"), configured("CISepiaTone", {{"inputIntensity", f32(1.0)}})},
        {QStringLiteral("New Effection"), monochrome(252 / 255.0, 146 / 255.0, 41 / 255.0)},
    };
    QVariantMap effects;
    QStringList names;
    for (const auto &entry : table) {
        names.append(entry.first);
        if (entry.second)
            effects.insert(entry.first, QVariant::fromValue(entry.second));
    }
    effects.insert(kEffectNamesKey, names);
    return effects;
}

FilterRef EffectManager::filterForName(const QString &name) const
{
    if (name.isEmpty() || name == kEffectNamesKey)
        return nullptr;
    QVariant entry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entry = effects_.value(name);
    }
    if (entry.userType() != qMetaTypeId<FilterRef>())
        return nullptr;
    const FilterRef filter = entry.value<FilterRef>();
    return filter ? filter->copy() : nullptr;
}

QStringList EffectManager::effectNames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return effects_.value(kEffectNamesKey).toStringList();
}

FilterRef EffectManager::filterWithName(const QString &name)
{
    return manager()->filterForName(name);
}

QStringList EffectManager::allFilterNames()
{
    return manager()->effectNames();
}

QList<FilterRef> EffectManager::allFilters()
{
    const auto m = manager();
    QList<FilterRef> filters;
    for (const QString &name : m->effectNames()) {
        if (FilterRef f = m->filterForName(name))
            filters.append(f);
    }
    return filters;
}

QVariantMap EffectManager::effects() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return effects_;
}

void EffectManager::setEffects(const QVariantMap &effects)
{
    std::lock_guard<std::mutex> lock(mutex_);
    effects_ = effects;
}

// Small helpers shared by the timeline records: locked property accessors, reading numbers
// out of template dictionaries, and the limits that keep times usable by the renderers.
#pragma once

#include <QVariant>
#include <QVariantMap>

#include <cmath>
#include <mutex>
#include <optional>

// Getter and setter of one field, each under the record's mutex `m_`, so a reader on the frame
// thread always sees a whole value.
#define KV_RECORD_PROPERTY(Type, getter, setter, field)                                            \
    Type getter() const                                                                            \
    {                                                                                              \
        std::lock_guard<std::mutex> lock_(m_);                                                     \
        return field;                                                                              \
    }                                                                                              \
    void setter(const Type &value)                                                                 \
    {                                                                                              \
        std::lock_guard<std::mutex> lock_(m_);                                                     \
        field = value;                                                                             \
    }

namespace record_support {

// The shortest length a renderer may divide by (seconds).
inline constexpr double kMinimumDuration = 0.1;

// The number under `key`, when the dictionary holds a finite number there.
inline std::optional<double> numberForKey(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return std::nullopt;
    bool ok = false;
    const double value = it->toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The number under `key`, or `fallback` when it is missing or not a finite number.
inline double numberOr(const QVariantMap &map, const QString &key, double fallback)
{
    return numberForKey(map, key).value_or(fallback);
}

// A length that is a finite number of at least zero.
inline double nonNegative(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

} // namespace record_support

// EffectManager: the media engine's 24 named picture effects. Each name stands for one
// preconfigured filter or for a chain of filters in an ArrayFilter. The filters kept here are
// templates and never run: callers receive copies, set their own input picture and read the
// output.
#pragma once

#include "platform/picture/Filter.h"

#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>

using FilterRef = std::shared_ptr<kv::Filter>;
Q_DECLARE_METATYPE(FilterRef)

class EffectManager {
public:
    // The key of the dictionary that holds the effect names in their order.
    static inline const QString kEffectNamesKey = QStringLiteral("effectNames");

    // `init`: stores makeEffects()' dictionary as `effects`.
    EffectManager();

    // The process-wide instance, made once (thread-safely) on first use, after registering
    // "ArrayFilter".
    static std::shared_ptr<EffectManager> manager();

    // The dictionary: "effectNames" (QStringList of the 24 names, in order) and, under each
    // name, its template filter (a FilterRef in the QVariant). A kind the filter registry does
    // not know leaves its name without a filter.
    QVariantMap makeEffects() const;

    // A new copy of the named effect's filter, or nullptr for an unknown name (including
    // "effectNames").
    FilterRef filterForName(const QString &name) const;
    // The names under "effectNames".
    QStringList effectNames() const;

    // Class forms on the shared instance: what the picture pipeline calls.
    static FilterRef filterWithName(const QString &name);
    static QStringList allFilterNames();
    // A copy of every effect's filter, in name order (effects without a filter left out).
    static QList<FilterRef> allFilters();

    QVariantMap effects() const;
    void setEffects(const QVariantMap &effects);

private:
    mutable std::mutex mutex_;
    QVariantMap effects_;
};

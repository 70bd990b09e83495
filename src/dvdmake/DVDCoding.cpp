/*
 * Writes and reads numbers and flags as boxed objects in a keyed archive, with strict type checks
 * on reading. The three readers share one path: boxed() fetches the value and fails the archive on
 * nil, then the reader tests the type and fails through wrongType(). A failed read returns 0 or
 * false, which a good archive may hold too, so only the coder's failed state tells them apart.
 */
#include "dvdmake/DVDCoding.h"

#include <cmath>

namespace dvdcoding {

bool requireKeys(kv::KeyedUnarchiver &coder, const QString &className, const QStringList &keys)
{
    // Leaves before any lookup, so an earlier failure gets no missing-key message on top.
    if (coder.failed())
        return false;
    for (const QString &key : keys) {
        if (!coder.containsValueForKey(key)) {
            coder.failWithError(QStringLiteral("%1: the archive lacks the key \"%2\"").arg(className, key));
            return false;
        }
    }
    return true;
}

void encodeNumber(kv::KeyedArchiver &coder, qint64 value, const QString &key)
{
    coder.encodeObject(QVariant(value), key);
}

void encodeNumber(kv::KeyedArchiver &coder, double value, const QString &key)
{
    coder.encodeObject(QVariant(value), key);
}

void encodeFlag(kv::KeyedArchiver &coder, bool value, const QString &key)
{
    coder.encodeObject(QVariant(value), key);
}

namespace {

QVariant boxed(kv::KeyedUnarchiver &coder, const QString &className, const QString &key, const char *what)
{
    const QVariant value = coder.decodeObject(key);
    // The fetch itself may have failed; the invalid value stops the reader without a second
    // message.
    if (coder.failed())
        return {};
    if (!value.isValid()) {
        coder.failWithError(QStringLiteral("%1: the value for key \"%2\" is nil, not %3")
                                .arg(className, key, QString::fromLatin1(what)));
    }
    return value;
}

void wrongType(kv::KeyedUnarchiver &coder, const QString &className, const QString &key, const char *what)
{
    coder.failWithError(
        QStringLiteral("%1: the value for key \"%2\" is not %3").arg(className, key, QString::fromLatin1(what)));
}

} // namespace

qint64 decodeInteger(kv::KeyedUnarchiver &coder, const QString &className, const QString &key)
{
    const QVariant value = boxed(coder, className, key, "an integer");
    if (!value.isValid())
        return 0;
    // The match is exact: a real 3.0 is refused here, although decodeReal turns an integer 3 into
    // 3.0.
    if (value.metaType() != QMetaType::fromType<qint64>()) {
        wrongType(coder, className, key, "an integer");
        return 0;
    }
    return value.toLongLong();
}

double decodeReal(kv::KeyedUnarchiver &coder, const QString &className, const QString &key)
{
    const QVariant value = boxed(coder, className, key, "a number");
    if (!value.isValid())
        return 0;
    // A whole number may have been written as an integer.
    if (value.metaType() == QMetaType::fromType<qint64>())
        return double(value.toLongLong());
    // NaN and infinity have the right type but are refused too, so callers can calculate with the
    // result unchecked.
    if (value.metaType() != QMetaType::fromType<double>() || !std::isfinite(value.toDouble())) {
        wrongType(coder, className, key, "a finite number");
        return 0;
    }
    return value.toDouble();
}

bool decodeFlag(kv::KeyedUnarchiver &coder, const QString &className, const QString &key)
{
    const QVariant value = boxed(coder, className, key, "a flag");
    if (!value.isValid())
        return false;
    // An integer 0 or 1 does not pass for a flag.
    if (value.metaType() != QMetaType::fromType<bool>()) {
        wrongType(coder, className, key, "a flag");
        return false;
    }
    return value.toBool();
}

} // namespace dvdcoding

// Reads a property list file (XML or binary) into Qt values: dictionaries become QVariantMap,
// arrays QVariantList, strings QString, numbers qint64/quint64/double, booleans bool, data
// QByteArray. Dates and keyed-archive references are skipped.
#pragma once

#include <QString>
#include <QVariant>

namespace propertylist {

// An invalid QVariant (and a log line) when the file is missing, too large or not a plist.
QVariant readFile(const QString &path, qint64 maxBytes = 4 * 1024 * 1024);

} // namespace propertylist

// Internal constants shared by the keyed archiver and unarchiver.
#pragma once

#include <QString>

namespace kv::archive {

inline constexpr const char *kArchiverName = "NSKeyedArchiver";
inline constexpr quint64 kArchiverVersion = 100000;
// Seconds from 1970-01-01 to the archive's reference date 2001-01-01 (UTC).
inline constexpr double kReferenceDateOffset = 978307200.0;
// Nesting of objects and containers beyond this fails the archive (no stack exhaustion).
inline constexpr int kMaxDepth = 1000;

// Keys starting with '$' are the archive's own; a caller's such key gets one more '$'.
inline QString escapeKey(const QString &key)
{
    return key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key;
}
inline QString unescapeKey(const QString &key)
{
    return key.startsWith(QLatin1String("$$")) ? key.mid(1) : key;
}

// NSValue kinds.
inline constexpr quint64 kValuePoint = 1;
inline constexpr quint64 kValueSize = 2;
inline constexpr quint64 kValueRect = 7;

} // namespace kv::archive

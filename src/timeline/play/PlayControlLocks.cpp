/*
 * Hands out process-wide recursive mutexes by name, creating each on first request.
 */
#include "timeline/play/PlayControlLocks.h"

#include <QHash>

#include <memory>

std::recursive_mutex &playDataLock(const QString &name)
{
    static std::mutex tableMutex;
    static QHash<QString, std::shared_ptr<std::recursive_mutex>> table;
    std::lock_guard<std::mutex> lock(tableMutex);
    std::shared_ptr<std::recursive_mutex> &entry = table[name];
    if (!entry)
        entry = std::make_shared<std::recursive_mutex>();
    // Entries are never removed, so the returned reference stays valid.
    return *entry;
}

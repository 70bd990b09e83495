/*
 * Keeps registrations as shared entries in one mutex-guarded list, in the order they were added.
 * Posting copies the matching entries under the lock and then calls them after releasing it, so a
 * callback can re-enter the center without deadlocking. Removal erases an entry from the list and
 * also sets its flag, which is how a delivery already holding a copy learns to skip it.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <exception>

namespace kv {

struct NotificationCenter::Entry
{
    ObserverId id = 0;
    const void *observer = nullptr;
    QString name;
    const void *object = nullptr;
    Callback callback;
    // Atomic because a delivery reads it without the mutex, while removal sets it under the mutex.
    std::atomic<bool> removed{false};
};

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter *center = new NotificationCenter(); // lives for the process
    return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter::ObserverId NotificationCenter::addObserver(const void *observer, const QString &name, const void *object,
                                                               Callback callback)
{
    // Ids start at 1, so 0 can tell the caller that nothing was registered.
    if (!callback)
        return 0;
    auto entry = std::make_shared<Entry>();
    entry->observer = observer;
    entry->name = name;
    entry->object = object;
    entry->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    entry->id = nextId_++;
    entries_.push_back(entry);
    return entry->id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto &e) { return e->id == id; });
    if (it != entries_.end()) {
        (*it)->removed = true;
        entries_.erase(it);
    }
}

void NotificationCenter::removeObserver(const void *observer, const QString &name, const void *object)
{
    std::lock_guard lock(mutex_);
    auto matches = [&](const std::shared_ptr<Entry> &e) {
        return e->observer == observer && (name.isEmpty() || e->name == name) && (!object || e->object == object);
    };
    // Flags are set in a pass of their own before erasing, because remove_if moves the pointers
    // around and leaves the tail unspecified.
    for (const auto &e : entries_)
        if (matches(e))
            e->removed = true;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), matches), entries_.end());
}

void NotificationCenter::postNotification(const Notification &notification)
{
    // Shared ownership keeps an entry and its callback alive through the delivery even if it is
    // erased meanwhile. Observers added during the delivery are not in this copy and first hear
    // the next post.
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto &e : entries_)
            if ((e->name.isEmpty() || e->name == notification.name) && (!e->object || e->object == notification.object))
                targets.push_back(e);
    }
    // Delivered outside the lock: callbacks may add, remove and post again.
    for (const auto &e : targets) {
        // Tested just before each call; a removal on another thread does not wait for a callback
        // already running.
        if (e->removed)
            continue;
        // An exception is logged and stops here, so one failing observer does not keep the later
        // ones from being called.
        try {
            e->callback(notification);
        } catch (const std::exception &ex) {
            qWarning().noquote() << "NotificationCenter: an observer of" << notification.name << "raised" << ex.what();
        } catch (...) {
            qWarning().noquote() << "NotificationCenter: an observer of" << notification.name << "raised an exception";
        }
    }
}

void NotificationCenter::postNotification(const QString &name, void *object, const QVariantMap &userInfo)
{
    postNotification(Notification{name, object, userInfo});
}

} // namespace kv

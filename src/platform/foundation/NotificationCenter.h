// Notifications by name: observers register a callback for a name (or every name) and a sender
// (or every sender); posting calls the matching callbacks synchronously on the posting thread,
// in the order they registered. Registration and removal are thread-safe; an observer removed
// during a delivery (by itself or by another callback) is not called after its removal.
#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kv {

struct Notification
{
    QString name;
    void *object = nullptr; // the sender, as posted
    QVariantMap userInfo;
};

class NotificationCenter
{
public:
    using ObserverId = quint64;
    using Callback = std::function<void(const Notification &)>;

    // The process-wide center.
    static NotificationCenter &defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // observer: the owner the registration can be removed by (may be null);
    // name empty: every name; object null: every sender.
    ObserverId addObserver(const void *observer, const QString &name, const void *object, Callback callback);
    void removeObserver(ObserverId id);
    // Every registration of the observer; with a name and/or object only the matching ones.
    void removeObserver(const void *observer, const QString &name = QString(), const void *object = nullptr);

    void postNotification(const Notification &notification);
    void postNotification(const QString &name, void *object = nullptr, const QVariantMap &userInfo = QVariantMap());

private:
    struct Entry;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    ObserverId nextId_ = 1;
};

} // namespace kv

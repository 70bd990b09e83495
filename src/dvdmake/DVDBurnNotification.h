// Forwards the disc drives' device notifications to a delegate, on the thread that made it.
#pragma once

#include <memory>

namespace kv {
class DiscNotificationCenter;
}

// Both notices are optional: the default bodies do nothing.
class DVDBurnNotificationDelegate {
public:
    virtual ~DVDBurnNotificationDelegate() = default;
    // The disc in a drive changed (inserted, ejected, written).
    virtual void deviceStatusDidChanged() {}
    // A drive appeared or disappeared.
    virtual void devicesDidChanged() {}
};

class DVDBurnNotification {
public:
    // Registers with the device notification centre of the calling thread for any drive.
    DVDBurnNotification();
    ~DVDBurnNotification();
    DVDBurnNotification(const DVDBurnNotification &) = delete;
    DVDBurnNotification &operator=(const DVDBurnNotification &) = delete;

    DVDBurnNotificationDelegate *delegate() const { return delegate_; }
    void setDelegate(DVDBurnNotificationDelegate *delegate) { delegate_ = delegate; }

    void deviceStatusChangedNotification();
    void devicesChangedNotification();

    // The centre this notifier listens to (for tests and for watching pseudo-drives).
    const std::shared_ptr<kv::DiscNotificationCenter> &center() const { return center_; }

private:
    DVDBurnNotificationDelegate *delegate_ = nullptr;
    std::shared_ptr<kv::DiscNotificationCenter> center_;
    int token_ = 0;
};

// Device notifications for disc drives: a drive appeared or disappeared, or the disc in a drive
// changed. Delivered on the thread that made the centre, from its event loop.
#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace kv {

class DiscNotificationCenter {
public:
    enum class Event { DeviceStatusChanged, DeviceAppeared, DeviceDisappeared };
    using Observer = std::function<void(Event event, const QString &address)>;

    // The centre of the calling thread, shared by everyone on that thread while anyone holds it.
    static std::shared_ptr<DiscNotificationCenter> currentThreadCenter();

    DiscNotificationCenter();
    ~DiscNotificationCenter();
    DiscNotificationCenter(const DiscNotificationCenter &) = delete;
    DiscNotificationCenter &operator=(const DiscNotificationCenter &) = delete;

    // Observers may be added and removed at any time, also while a notification is delivered.
    int addObserver(Observer observer);
    void removeObserver(int token);

    // Pseudo-drives are not seen by the system's device events; their files are watched by polling.
    void watchAddress(const QString &address);

    // How often drives are polled (milliseconds, default 2000). Real drives are polled only when
    // the system's device events are not available.
    void setPollInterval(int milliseconds);
    // Compares the drives with the last look at once and notifies the differences.
    void checkNow();

    bool usesDeviceEvents() const;

private:
    QHash<QString, QString> snapshot() const;
    void post(Event event, const QString &address);
    void readDeviceEvents();

    QMap<int, Observer> observers_; // by token: delivered in the order of registration
    int nextToken_ = 1;
    QStringList watched_;
    QHash<QString, QString> last_;
    std::unique_ptr<QTimer> timer_;
    struct Udev;
    std::unique_ptr<Udev> udev_;
};

} // namespace kv

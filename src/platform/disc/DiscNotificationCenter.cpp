/*
 * Tells registered observers when an optical drive or pseudo-drive file appears, disappears or
 * changes. Two sources lead to post(): udev events, read when the monitor's socket becomes
 * readable, and a repeating timer whose checkNow() compares a new snapshot() with last_. With udev
 * in use, snapshot() stores an empty state for real drives, so their disc changes come from the
 * events, while pseudo-drive files are still compared by polling. The timer and the socket
 * notifier both need a running Qt event loop on the thread that built the object.
 */
#include "platform/disc/DiscNotificationCenter.h"

#include "platform/disc/BurnLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#ifdef KORVANE_HAVE_UDEV
#include <libudev.h>
#endif

namespace kv {

// The handles behind device events. Without libudev the struct is empty but still defined, since
// the unique_ptr member needs a complete type to delete.
struct DiscNotificationCenter::Udev {
#ifdef KORVANE_HAVE_UDEV
    udev *context = nullptr;
    udev_monitor *monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Udev()
    {
        // The notifier goes first, while the descriptor it watches is still open; the monitor is
        // released before the context it came from.
        notifier.reset();
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
#endif
};

namespace {

QStringList opticalDriveNodes()
{
    QStringList nodes;
    const QStringList names = QDir(QStringLiteral("/sys/class/block"))
                                  .entryList({QStringLiteral("sr*")}, QDir::AllEntries | QDir::System);
    for (const QString &name : names)
        nodes.append(QStringLiteral("/dev/") + name);
    return nodes;
}

// The kernel's view of a drive's tray and disc, read without taking the drive.
QString opticalDriveState(const QString &node)
{
    // O_NONBLOCK lets the open succeed with an empty tray, where a plain open would fail for lack
    // of a disc.
    const int fd = ::open(node.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("unknown");
    const int state = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    // The number is only compared for equality with an earlier one, so a failed ioctl (-1) is just
    // another state.
    return QString::number(state);
}

// A file of 4096 bytes modified one second after the epoch gives "4096:1000". A deleted file
// becomes "missing" and stays in the snapshot, so its loss is notified as a status change, not as
// a disappearance.
QString fileState(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("missing");
    return QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

std::shared_ptr<DiscNotificationCenter> DiscNotificationCenter::currentThreadCenter()
{
    // The weak pointer keeps nothing alive: when the last holder lets go, the centre and its
    // observers are gone, and the next call starts a new one.
    thread_local std::weak_ptr<DiscNotificationCenter> current;
    auto center = current.lock();
    if (!center) {
        center = std::make_shared<DiscNotificationCenter>();
        current = center;
    }
    return center;
}

DiscNotificationCenter::DiscNotificationCenter()
    : timer_(std::make_unique<QTimer>())
{
#ifdef KORVANE_HAVE_UDEV
    // Set up in a local object: if a step fails, udev_ stays null, the handles made so far are
    // released, and polling covers real drives too.
    auto events = std::make_unique<Udev>();
    events->context = udev_new();
    if (events->context)
        events->monitor = udev_monitor_new_from_netlink(events->context, "udev");
    if (events->monitor && udev_monitor_filter_add_match_subsystem_devtype(events->monitor, "block", "disk") >= 0
        && udev_monitor_enable_receiving(events->monitor) >= 0) {
        events->notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(events->monitor), QSocketNotifier::Read);
        QObject::connect(events->notifier.get(), &QSocketNotifier::activated, [this] { readDeviceEvents(); });
        udev_ = std::move(events);
    }
#endif
    // The starting point for comparison, so drives present now are not announced as new. It must
    // follow the udev setup, because snapshot() chooses the kind of state by udev_.
    last_ = snapshot();
    timer_->setInterval(2000);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { checkNow(); });
    timer_->start();
}

DiscNotificationCenter::~DiscNotificationCenter() = default;

bool DiscNotificationCenter::usesDeviceEvents() const
{
    return udev_ != nullptr;
}

int DiscNotificationCenter::addObserver(Observer observer)
{
    const int token = nextToken_++;
    observers_.insert(token, std::move(observer));
    return token;
}

void DiscNotificationCenter::removeObserver(int token)
{
    observers_.remove(token);
}

void DiscNotificationCenter::watchAddress(const QString &address)
{
    if (address.isEmpty() || watched_.contains(address))
        return;
    watched_.append(address);
    const QString path = disc::pseudoDrivePath(address);
    // Recorded at once; without this entry the next poll would announce the address as a drive
    // that has just appeared.
    last_.insert(address, path.isEmpty() ? opticalDriveState(address) : fileState(path));
}

void DiscNotificationCenter::setPollInterval(int milliseconds)
{
    // The floor matters for 0, which would make the timer fire on every pass of the event loop.
    timer_->setInterval(std::max(10, milliseconds));
}

QHash<QString, QString> DiscNotificationCenter::snapshot() const
{
    QHash<QString, QString> state;
    for (const QString &node : opticalDriveNodes())
        state.insert(node, udev_ ? QString() : opticalDriveState(node));
    QStringList pseudo = qEnvironmentVariable("KORVANE_DISC_DEVICES").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    pseudo += watched_;
    for (const QString &address : pseudo) {
        const QString path = disc::pseudoDrivePath(address.trimmed());
        if (!path.isEmpty())
            state.insert(address.trimmed(), fileState(path));
        else if (!state.contains(address))
            state.insert(address, udev_ ? QString() : opticalDriveState(address));
    }
    return state;
}

void DiscNotificationCenter::checkNow()
{
    const QHash<QString, QString> now = snapshot();
    const QHash<QString, QString> before = last_;
    // Stored before anything is posted, so an observer that calls back into checkNow() compares
    // with the new state and does not repeat these notifications. With a:1, b:2 before and b:3,
    // c:1 now, a disappeared, b changed and c appeared.
    last_ = now;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!now.contains(it.key()))
            post(Event::DeviceDisappeared, it.key());
    }
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (!before.contains(it.key()))
            post(Event::DeviceAppeared, it.key());
        else if (before.value(it.key()) != it.value())
            post(Event::DeviceStatusChanged, it.key());
    }
}

void DiscNotificationCenter::readDeviceEvents()
{
#ifdef KORVANE_HAVE_UDEV
    if (!udev_)
        return;
    // One wake-up may stand for several queued events, so the queue is read until it yields null.
    while (udev_device *device = udev_monitor_receive_device(udev_->monitor)) {
        const char *node = udev_device_get_devnode(device);
        const char *action = udev_device_get_action(device);
        const char *cdrom = udev_device_get_property_value(device, "ID_CDROM");
        const QString address = node ? QString::fromLocal8Bit(node) : QString();
        const QString what = action ? QString::fromLatin1(action) : QString();
        // The property pointer belongs to the device, so it is used here before the unref; the
        // node and action were copied into strings for the same reason.
        const bool optical = (cdrom && QByteArray(cdrom) == "1") || QFileInfo(address).fileName().startsWith(QLatin1String("sr"));
        udev_device_unref(device);
        if (!optical || address.isEmpty())
            continue;
        if (what == QLatin1String("add")) {
            // The empty string is what snapshot() stores for a real drive under udev, so the next
            // poll sees no difference.
            last_.insert(address, QString());
            post(Event::DeviceAppeared, address);
        } else if (what == QLatin1String("remove")) {
            last_.remove(address);
            post(Event::DeviceDisappeared, address);
        } else if (what == QLatin1String("change")) {
            post(Event::DeviceStatusChanged, address);
        }
    }
#endif
}

void DiscNotificationCenter::post(Event event, const QString &address)
{
    // Observers removed by an earlier observer of this delivery are skipped.
    const QList<int> tokens = observers_.keys();
    // The tokens are a copy, so observers may change the map meanwhile; one added during delivery
    // first hears the next event.
    for (int token : tokens) {
        auto it = observers_.constFind(token);
        if (it == observers_.constEnd())
            continue;
        // The copy keeps the callable alive while it runs, even if it removes itself.
        Observer observer = it.value();
        if (observer)
            observer(event, address);
    }
}

} // namespace kv

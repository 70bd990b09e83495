/*
 * Finds disc drives and tells what lies in them, for real drives and for "stdio:" files alike. An
 * address is checked and named without touching the drive; only a media query grabs it, through
 * the handle shared with a running burn. The query turns libburn's disc state, profile and free
 * space into one status, which is cached briefly so that frequent polling does not keep the drive
 * busy. While a burn occupies the drive, the last known status is returned, marked busy.
 */
#include "platform/disc/DiscDevice.h"

#include "platform/disc/BurnLibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <libburn/libburn.h>

using namespace burn;

#include <sys/stat.h>

namespace kv {

namespace {

int64_t nowMs()
{
    // A steady clock started on first use, so changes of the system time do not affect the cache's
    // age. Its values are never negative, which leaves -1 free to mean that nothing is cached.
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return clock.elapsed();
}

QString readSysText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Drops the trailing newline and the padding inside the kernel's text.
    return QString::fromLatin1(file.readAll()).simplified();
}

// Which kernel CD drives can write DVDs, from the kernel's capability table.
QHash<QString, bool> kernelDVDWriters()
{
    QHash<QString, bool> result;
    QFile file(QStringLiteral("/proc/sys/dev/cdrom/info"));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // The table has one column per drive. With "drive name: sr1 sr0" and "Can write DVD-R: 1 0",
    // sr1 can write and sr0 cannot.
    QStringList names;
    QList<bool> writes;
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const QStringList values = line.mid(colon + 1).split(QRegularExpression(QStringLiteral("\\s+")),
                                                             Qt::SkipEmptyParts);
        if (key == QLatin1String("drive name")) {
            names = values;
            writes = QList<bool>(values.size(), false);
        } else if (key == QLatin1String("Can write DVD-R") || key == QLatin1String("Can write DVD-RAM")) {
            // One of the two abilities is enough. The bound on writes skips rows that come before
            // the names and columns that have no drive.
            for (int i = 0; i < values.size() && i < writes.size(); ++i)
                writes[i] = writes[i] || values[i] == QLatin1String("1");
        }
    }
    for (int i = 0; i < names.size(); ++i)
        result.insert(names[i], writes.value(i));
    return result;
}

bool isOverwritableProfile(int profile)
{
    // These media take new data over old without blanking. Sequential DVD-RW is not among them and
    // has to be erased first.
    switch (profile) {
    case 0x12: // DVD-RAM
    case 0x13: // DVD-RW restricted overwrite
    case 0x1a: // DVD+RW
    case 0x2a: // DVD+RW dual layer
    case 0x43: // BD-RE
        return true;
    default:
        return false;
    }
}

// A file system starts at sector 16: an ISO 9660 or UDF volume descriptor there means data.
bool sectorSixteenHoldsFileSystem(burn_drive *drive)
{
    char buffer[2048];
    off_t count = 0;
    // The address is in bytes: 16 * 2048 = 32768. The flags keep libburn from reporting a failed
    // read and from retrying it block by block, since an unreadable sector is an ordinary answer
    // here. Six bytes cover the type byte and the identifier.
    if (burn_read_data(drive, 16 * 2048, buffer, sizeof(buffer), &count, 2 | 4) <= 0 || count < 6)
        return false;
    const QByteArray id(buffer + 1, 5);
    return id == "CD001" || id == "BEA01" || id == "NSR02" || id == "NSR03" || id == "TEA01";
}

} // namespace

DiscDevice::DiscDevice(QString address)
    : address_(std::move(address))
{
}

// Checks only the form of the address: "/dev/sr0" and "stdio:/tmp/a.iso" pass, "sr0" and a bare
// "stdio:" give null. Whether anything is there is for isValid() to tell.
std::shared_ptr<DiscDevice> DiscDevice::deviceForAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    // A zero character would cut the path short in the C calls it is later passed to.
    if (trimmed.isEmpty() || trimmed.contains(QChar(0)))
        return nullptr;
    const bool pseudo = trimmed.startsWith(QLatin1String("stdio:"));
    if (pseudo ? disc::pseudoDrivePath(trimmed).isEmpty() : !trimmed.startsWith(QLatin1Char('/')))
        return nullptr;
    std::shared_ptr<DiscDevice> device(new DiscDevice(trimmed));
    if (pseudo) {
        device->name_ = QStringLiteral("Pseudo-drive %1").arg(disc::pseudoDrivePath(trimmed));
    } else {
        // A link such as /dev/cdrom is followed to /dev/sr0, because sysfs and the kernel's table
        // know the drive as sr0. A path that does not exist has no canonical form and is used as
        // given.
        const QString node = QFileInfo(trimmed).canonicalFilePath();
        const QString kernelName = QFileInfo(node.isEmpty() ? trimmed : node).fileName();
        const QString sys = QStringLiteral("/sys/class/block/%1/device/").arg(kernelName);
        QString name = (readSysText(sys + QStringLiteral("vendor")) + QLatin1Char(' ')
                        + readSysText(sys + QStringLiteral("model"))).trimmed();
        device->name_ = name.isEmpty() ? trimmed : name;
        const QHash<QString, bool> writers = kernelDVDWriters();
        // Without the kernel's table the drive is assumed able; a burn tells otherwise.
        if (writers.contains(kernelName))
            device->writesDVD_ = writers.value(kernelName);
    }
    return device;
}

QList<std::shared_ptr<DiscDevice>> DiscDevice::devices()
{
    QList<std::shared_ptr<DiscDevice>> result;
    QDir sys(QStringLiteral("/sys/class/block"));
    QStringList names = sys.entryList({QStringLiteral("sr*")}, QDir::AllEntries | QDir::System);
    // Sorted by number, so that sr10 comes after sr2.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.mid(2).toInt() < b.mid(2).toInt();
    });
    for (const QString &name : names) {
        auto device = deviceForAddress(QStringLiteral("/dev/") + name);
        if (device && device->writesDVD() && device->isValid())
            result.append(device);
    }
    // Further addresses, separated by semicolons, follow the kernel's drives. They need only be
    // valid; their DVD ability is not tested.
    const QStringList extra = qEnvironmentVariable("KORVANE_DISC_DEVICES").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &address : extra) {
        auto device = deviceForAddress(address);
        if (device && device->isValid())
            result.append(device);
    }
    return result;
}

bool DiscDevice::isPseudoDrive() const
{
    return address_.startsWith(QLatin1String("stdio:"));
}

QString DiscDevice::displayName() const
{
    return name_;
}

bool DiscDevice::writesDVD() const
{
    return writesDVD_;
}

bool DiscDevice::isValid() const
{
    if (!isPseudoDrive())
        return QFileInfo::exists(address_);
    // An existing target must be writable and not a folder; for a missing one its folder must
    // exist and be writable.
    const QFileInfo file(disc::pseudoDrivePath(address_));
    if (file.exists())
        return !file.isDir() && file.isWritable();
    // A file not there yet is made when the burn starts.
    const QFileInfo folder(file.absolutePath());
    return folder.isDir() && folder.isWritable();
}

QVariantMap DiscDevice::info() const
{
    return {
        {QStringLiteral("displayName"), displayName()},
        {QStringLiteral("address"), address_},
        {QStringLiteral("writesDVD"), writesDVD()},
        {QStringLiteral("isPseudoDrive"), isPseudoDrive()},
    };
}

void DiscDevice::invalidateStatus() const
{
    std::lock_guard lock(cacheMutex_);
    // Makes the next mediaStatus() ask the drive. The old cached_ is no longer used after this,
    // not even when the drive is busy.
    cachedAtMs_ = -1;
}

DiscMediaStatus DiscDevice::mediaStatus(bool refresh) const
{
    {
        std::lock_guard lock(cacheMutex_);
        // An answer less than 500 ms old is reused unless the caller insists on a fresh one.
        if (!refresh && cachedAtMs_ >= 0 && nowMs() - cachedAtMs_ < 500)
            return cached_;
    }
    // Runs without cacheMutex_, since it may wait long for the drive or for burnMutex; meanwhile
    // other threads can still read the cache.
    DiscMediaStatus status = assess();
    std::lock_guard lock(cacheMutex_);
    // The busy answer is not stored and the cache's age stays as it was, so the details known
    // before the burn survive. With nothing cached, the bare busy status is stored and returned.
    if (status.busy && cachedAtMs_ >= 0) {
        // During a burn the disc is not inquired; keep what was known before it.
        DiscMediaStatus before = cached_;
        before.busy = true;
        return before;
    }
    cached_ = status;
    cachedAtMs_ = nowMs();
    return status;
}

DiscMediaStatus DiscDevice::assess() const
{
    DiscMediaStatus status;
    const QString path = disc::pseudoDrivePath(address_);
    // Caught before the grab, so that the user gets a clear reason.
    if (isPseudoDrive() && QFileInfo(path).isDir()) {
        status.error = QStringLiteral("\"%1\" is a folder, not a file to write a disc image to.").arg(path);
        return status;
    }
    QString error;
    bool fresh = false;
    // Declared before the lock below, so on return the lock is released first. If nobody else
    // shares the handle, the drive is let go as well.
    const auto handle = disc::DriveHandle::acquire(address_, &error, &fresh);
    if (!handle) {
        status.error = error;
        return status;
    }
    std::lock_guard lock(disc::burnMutex());
    burn_drive *drive = handle->drive();
    // Another user of the shared handle has the drive at work. Asking about the disc now could
    // disturb a burn, so it is only reported as present and busy.
    if (burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE) {
        status.busy = true;
        status.present = true;
        return status;
    }
    // A fresh grab has just examined the disc. A shared handle may still describe an earlier one,
    // so a swapped disc would go unnoticed without this.
    if (!fresh)
        burn_drive_re_assess(drive, 0);

    const enum burn_disc_status discStatus = burn_disc_get_status(drive);
    int profile = 0;
    char profileName[80] = {0};
    burn_disc_get_profile(drive, &profile, profileName);
    status.profileName = QString::fromLatin1(profileName);
    const int role = handle->role();

    switch (discStatus) {
    case BURN_DISC_BLANK:
    case BURN_DISC_APPENDABLE:
    case BURN_DISC_FULL:
        status.present = true;
        break;
    case BURN_DISC_UNSUITABLE:
        status.present = true;
        status.error = QStringLiteral("The disc in the drive cannot be written.");
        break;
    // An empty drive is no error: present stays false and the caller chooses the words.
    case BURN_DISC_EMPTY:
        break;
    default:
        status.error = QStringLiteral("The drive is not ready.");
        break;
    }

    // From bytes to whole sectors, not below 0: 4700372992 bytes give 2295104.
    const int64_t available = std::max<int64_t>(0, burn_disc_available_space(drive, nullptr) / 2048);
    struct stat info {};
    // A role 2 path can also be a device, whose st_size tells nothing about its contents. When
    // this is true, info has been filled in.
    const bool regularFile = role == 2 && ::stat(path.toLocal8Bit().constData(), &info) == 0 && S_ISREG(info.st_mode);

    // libburn reports overwritable media as blank even when they hold data, so the contents are
    // looked at separately: by size for a file, by sector 16 for a disc.
    if (discStatus == BURN_DISC_BLANK) {
        status.overwritable = role == 2 || isOverwritableProfile(profile);
        if (regularFile)
            status.holdsData = info.st_size > 0;
        else if (status.overwritable && role != 3)
            status.holdsData = sectorSixteenHoldsFileSystem(drive);
        status.blank = !status.holdsData;
        // Data leaves no free sectors, while overwritableSectors still tells what fits once the
        // data may be replaced.
        status.freeSectors = status.holdsData ? 0 : available;
        status.overwritableSectors = available;
    } else if (discStatus == BURN_DISC_APPENDABLE || discStatus == BURN_DISC_FULL) {
        status.holdsData = true;
        status.appendable = discStatus == BURN_DISC_APPENDABLE;
        // For sequential media this decides whether a burn may blank the disc or must refuse it.
        status.erasable = burn_disc_erasable(drive) != 0;
        status.freeSectors = status.appendable ? available : 0;
        // Sequential media reveal their capacity only once blanked; until then the free space counts.
        status.overwritableSectors = available;
    }
    if (regularFile) {
        // Rounded up to whole sectors: a file of 5000 bytes takes 3.
        status.usedSectors = (info.st_size + 2047) / 2048;
    } else if (status.holdsData) {
        int capacity = 0;
        // When the drive cannot tell its readable size, usedSectors keeps its initial value.
        if (burn_get_read_capacity(drive, &capacity, 0) > 0)
            status.usedSectors = capacity;
    }
    const QString message = disc::drainBurnMessages();
    if (!status.present && status.error.isEmpty() && discStatus != BURN_DISC_EMPTY)
        status.error = message;
    return status;
}

} // namespace kv

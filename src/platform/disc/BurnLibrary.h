// Process-wide access to libburn: one initialisation, one lock, grabbed drives shared by address.
// Internal to the disc stand-in; the public types are DiscDevice, DiscBurn and DiscNotificationCenter.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace burn {
struct burn_drive;
struct burn_drive_info;
} // namespace burn

namespace kv::disc {

// Every libburn call of the process is made while holding this lock. libburn's own write thread
// runs unlocked; the lock only keeps our calls from interleaving.
std::recursive_mutex &burnMutex();

// Initialises libburn once (under burnMutex). False when the library cannot start.
bool ensureBurnLibrary();

// Drains libburn's message queue, logging messages of severity SORRY and above; returns the
// text of the first of those (empty when there was none). Call with burnMutex held.
QString drainBurnMessages();

// How many of libburn's write threads have ended so far (counted while draining messages).
// A failed write leaves the drive idle before its thread has ended; the drive must not be
// released, nor written again, until then.
int endedWriteThreads();

// A drive grabbed from libburn. One per address at a time: every user of the same address
// shares it, and it is released when the last user lets go.
class DriveHandle {
public:
    ~DriveHandle();
    DriveHandle(const DriveHandle &) = delete;
    DriveHandle &operator=(const DriveHandle &) = delete;

    // The grabbed drive for the address, shared with any current user. Null with a message in
    // `error` when the drive cannot be grabbed. `fresh` tells whether this call grabbed it.
    static std::shared_ptr<DriveHandle> acquire(const QString &address, QString *error, bool *fresh = nullptr);

    const QString &address() const { return address_; }
    burn::burn_drive *drive() const { return drive_; }
    // libburn's drive role: 1 real drive, 2 random-access file, 3 write-only file, 0 null drive.
    int role() const { return role_; }
    QString vendor() const { return vendor_; }
    QString product() const { return product_; }

private:
    DriveHandle() = default;
    QString address_;
    burn::burn_drive_info *infos_ = nullptr;
    burn::burn_drive *drive_ = nullptr;
    int role_ = 0;
    QString vendor_;
    QString product_;
};

// The file path of a "stdio:" pseudo-drive address (empty for other addresses).
QString pseudoDrivePath(const QString &address);

} // namespace kv::disc

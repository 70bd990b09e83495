/*
 * Keeps the process's single libburn instance and the table of grabbed drives behind one recursive
 * lock. A caller asks for a drive by address: libburn is started on first need, a live handle for
 * the same address is shared, and otherwise the drive is grabbed and entered in the table. The
 * last user's release waits until the drive is idle before giving it back. Draining the message
 * queue yields the first serious complaint and also counts ended write threads, which a burn
 * compares before and after its write.
 */
#include "platform/disc/BurnLibrary.h"

#include <QHash>
#include <QtGlobal>

#include <libburn/libburn.h>

using namespace burn;

#include <chrono>
#include <cstring>
#include <thread>

namespace kv::disc {

namespace {

// Library state. Destroyed at exit: libburn is shut down only when no drive is still grabbed.
struct Library {
    // Recursive because callers that hold it through burnMutex() call functions here that lock it
    // again, such as endedWriteThreads() and the handle's destructor.
    std::recursive_mutex mutex;
    bool initialised = false;
    bool failed = false;
    int openHandles = 0;
    int endedWriteThreads = 0;
    // Weak references, so that the table itself does not keep a drive grabbed.
    QHash<QString, std::weak_ptr<DriveHandle>> handles;

    ~Library()
    {
        std::lock_guard lock(mutex);
        if (initialised && openHandles == 0)
            burn_finish();
    }
};

Library &library()
{
    static Library instance;
    return instance;
}

int severityRank(const char *severity)
{
    int rank = 0;
    burn_text_to_sev(const_cast<char *>(severity), &rank, 0);
    return rank;
}

} // namespace

std::recursive_mutex &burnMutex()
{
    return library().mutex;
}

bool ensureBurnLibrary()
{
    Library &lib = library();
    std::lock_guard lock(lib.mutex);
    if (lib.initialised)
        return true;
    if (lib.failed)
        return false;
    if (!burn_initialize()) {
        // The failure is remembered, so later calls return false at once instead of trying again.
        lib.failed = true;
        qWarning("libburn could not be initialised");
        return false;
    }
    // Messages are queued for us to log and to report; nothing goes to stderr directly.
    burn_msgs_set_severities(const_cast<char *>("ALL"), const_cast<char *>("NEVER"),
                             const_cast<char *>("libburn: "));
    lib.initialised = true;
    return true;
}

QString drainBurnMessages()
{
    QString worst;
    int code = 0;
    int osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    static const int sorry = severityRank("SORRY");
    while (burn_msgs_obtain(const_cast<char *>("ALL"), &code, text, &osErrno, severity) == 1) {
        // Counted before the severity filter, so the thread's end is noticed even when its message
        // ranks below SORRY.
        if (code == 0x20178) // "Write thread on drive ... ended"
            ++library().endedWriteThreads;
        const int rank = severityRank(severity);
        if (rank < sorry)
            continue;
        QString message = QString::fromLocal8Bit(text).trimmed();
        if (osErrno != 0)
            message += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(osErrno)));
        qWarning("libburn %s: %s", severity, qPrintable(message));
        // The first complaint names the cause; later ones ("Burn run failed") only follow from it.
        if (worst.isEmpty())
            worst = message;
    }
    return worst;
}

int endedWriteThreads()
{
    std::lock_guard lock(library().mutex);
    return library().endedWriteThreads;
}

QString pseudoDrivePath(const QString &address)
{
    // "stdio:/tmp/a.iso" gives "/tmp/a.iso"; a bare "stdio:" gives an empty path, just as a real
    // drive's address does.
    static const QString prefix = QStringLiteral("stdio:");
    return address.startsWith(prefix) ? address.mid(prefix.size()) : QString();
}

std::shared_ptr<DriveHandle> DriveHandle::acquire(const QString &address, QString *error, bool *fresh)
{
    if (fresh)
        *fresh = false;
    if (!ensureBurnLibrary()) {
        if (error)
            *error = QStringLiteral("The disc burning library could not be started.");
        return nullptr;
    }
    Library &lib = library();
    std::lock_guard lock(lib.mutex);
    if (auto existing = lib.handles.value(address).lock())
        return existing;

    const QByteArray adr = address.toLocal8Bit();
    // The length is checked in encoded bytes, not characters, and must leave room for the
    // terminating zero.
    if (adr.isEmpty() || adr.size() >= BURN_DRIVE_ADR_LEN) {
        if (error)
            *error = QStringLiteral("The drive address \"%1\" is not valid.").arg(address);
        return nullptr;
    }
    // Older messages are dropped here, so that the text read after the grab concerns this drive.
    drainBurnMessages();
    burn_drive_info *infos = nullptr;
    const int grabbed = burn_drive_scan_and_grab(&infos, const_cast<char *>(adr.constData()), 0);
    const QString message = drainBurnMessages();
    if (grabbed <= 0 || !infos) {
        if (infos)
            burn_drive_info_free(infos);
        if (error) {
            *error = QStringLiteral("The drive \"%1\" cannot be opened").arg(address);
            *error += message.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + message;
        }
        return nullptr;
    }

    // The constructor is private, which rules out std::make_shared. From here on the handle owns
    // infos and frees it in its destructor.
    std::shared_ptr<DriveHandle> handle(new DriveHandle);
    handle->address_ = address;
    handle->infos_ = infos;
    handle->drive_ = infos[0].drive;
    handle->role_ = burn_drive_get_drive_role(handle->drive_);
    handle->vendor_ = QString::fromLatin1(infos[0].vendor).trimmed();
    handle->product_ = QString::fromLatin1(infos[0].product).trimmed();
    lib.handles.insert(address, handle);
    ++lib.openHandles;
    if (fresh)
        *fresh = true;
    return handle;
}

DriveHandle::~DriveHandle()
{
    Library &lib = library();
    std::lock_guard lock(lib.mutex);
    if (drive_) {
        // A drive is released only when idle; a job still running is cancelled and awaited.
        if (burn_drive_get_status(drive_, nullptr) != BURN_DRIVE_IDLE) {
            burn_drive_cancel(drive_);
            while (burn_drive_get_status(drive_, nullptr) != BURN_DRIVE_IDLE) {
                // Sleeping without the lock lets other threads use libburn meanwhile. It must be
                // held again before the next status call, and when the guard unlocks it at the
                // end.
                lib.mutex.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                lib.mutex.lock();
            }
        }
        burn_drive_release(drive_, 0);
    }
    if (infos_)
        burn_drive_info_free(infos_);
    drainBurnMessages();
    auto it = lib.handles.find(address_);
    // The entry may already belong to a newer handle for the same address, so it is erased only
    // when expired.
    if (it != lib.handles.end() && it->expired())
        lib.handles.erase(it);
    --lib.openHandles;
}

} // namespace kv::disc

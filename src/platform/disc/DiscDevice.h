// A disc drive: a real optical writer ("/dev/sr0") or a "stdio:" pseudo-drive (a file or device
// node that libburn writes like a disc, used by tests and for writing images without hardware).
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>

namespace kv {

// The disc in a drive as last assessed. Sizes are 2048-byte sectors.
struct DiscMediaStatus {
    bool present = false;      // a disc is loaded (a pseudo-drive always has one)
    bool blank = false;        // nothing written yet, or overwritable media holding no data
    bool overwritable = false; // random-access media: DVD-RAM, DVD+RW, formatted DVD-RW, BD-RE, files
    bool appendable = false;   // written, not closed: another session can be added
    bool erasable = false;     // written sequential rewritable media that can be blanked
    bool holdsData = false;    // writing from the start would destroy data on the disc
    bool busy = false;         // the drive is in use by a burn; the values are from before it
    int64_t freeSectors = 0;         // writable now without destroying data
    int64_t usedSectors = 0;         // readable data on the disc
    int64_t overwritableSectors = 0; // writable when the disc is overwritten from the start
    QString profileName;             // the media type, e.g. "DVD+RW", "stdio file"
    QString error;                   // why the drive could not be assessed (then present is false)

    // Rewritable media whose data would be lost: a burn needs the user's consent first.
    bool needsOverwriteConsent() const { return holdsData && (overwritable || erasable); }
};

class DiscDevice {
public:
    // The drives that write DVDs, followed by the pseudo-drives named in $KORVANE_DISC_DEVICES
    // (addresses separated by ';').
    static QList<std::shared_ptr<DiscDevice>> devices();

    // A device for a drive address: a device node such as "/dev/sr0", or "stdio:" followed by
    // a path. Null for an empty or malformed address. Nothing is opened yet.
    static std::shared_ptr<DiscDevice> deviceForAddress(const QString &address);

    const QString &address() const { return address_; }
    bool isPseudoDrive() const;
    // "Vendor Product" for a real drive, "File <path>" for a pseudo-drive.
    QString displayName() const;
    bool writesDVD() const;
    // The drive is still attached (device node present; pseudo-drive path usable).
    bool isValid() const;
    // "displayName", "address", "writesDVD", "isPseudoDrive".
    QVariantMap info() const;

    // The disc in the drive. The drive is opened for the query (or shared with a running burn)
    // and closed again; results are reused for half a second unless `refresh` is set.
    DiscMediaStatus mediaStatus(bool refresh = false) const;
    // Forget the cached status (after a burn or a device notification).
    void invalidateStatus() const;

    bool operator==(const DiscDevice &other) const { return address_ == other.address_; }

private:
    explicit DiscDevice(QString address);
    DiscMediaStatus assess() const;

    QString address_;
    QString name_;
    bool writesDVD_ = true;
    mutable std::mutex cacheMutex_;
    mutable DiscMediaStatus cached_;
    mutable int64_t cachedAtMs_ = -1;
};

} // namespace kv

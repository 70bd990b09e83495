// Disc fixtures: small ISO images made with genisoimage at test time.
#pragma once

#include "support/MediaFixtures.h"

#include <QString>

#include <atomic>
#include <thread>

namespace kvtest {

// A named pipe used as a write-only pseudo-drive that accepts data slowly (about 64 KiB per
// 20 ms), so that a burn into it lasts long enough to be cancelled midway.
class SlowPipeDrive {
public:
    explicit SlowPipeDrive(const QString &path);
    ~SlowPipeDrive();
    bool isOpen() const { return fd_ >= 0; }
    QString address() const { return QStringLiteral("stdio:") + path_; }
    qint64 bytesRead() const { return read_; }

private:
    QString path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> read_{0};
    std::thread reader_;
};

// An ISO 9660 image with the volume id `volume` holding one file of `payloadBytes` random bytes.
// Empty when genisoimage is missing or fails.
QString makeIsoImage(const FixtureDir &dir, const QString &name, qint64 payloadBytes,
                     const QString &volume = QStringLiteral("KVTEST"));

// Whether the two files hold the same bytes.
bool sameFileContent(const QString &a, const QString &b);

} // namespace kvtest

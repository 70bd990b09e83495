// A lock that tests of several test programs take in turn around a shared resource (the test
// sound server, the test X server): an exclusive flock on a file of the given name in
// $XDG_RUNTIME_DIR (else the temporary folder), held for the object's life.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kvtest {

class NamedTestLock {
public:
    explicit NamedTestLock(const QString &fileName)
    {
        QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (folder.isEmpty())
            folder = QDir::tempPath();
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + fileName);
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~NamedTestLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // closing releases the lock
    }
    NamedTestLock(const NamedTestLock &) = delete;
    NamedTestLock &operator=(const NamedTestLock &) = delete;

private:
    int fd_ = -1;
};

} // namespace kvtest

// Tests that play into the shared test sound server run one at a time, across test programs:
// ctest runs programs in parallel, and two tones mixed into one sink spoil both measurements.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kvtest {

class SoundServerLock {
public:
    SoundServerLock()
    {
        QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (folder.isEmpty())
            folder = QDir::tempPath();
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/korvane-sound-tests.lock"));
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~SoundServerLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // closing releases the lock
    }
    SoundServerLock(const SoundServerLock &) = delete;
    SoundServerLock &operator=(const SoundServerLock &) = delete;

private:
    int fd_ = -1;
};

} // namespace kvtest

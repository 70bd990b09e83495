// Conditions under which writes fail, for the tests of failed writes: a file-size limit on
// this process (writes past it fail with "File too large" instead of killing the process), a
// small tmpfs that fills up, a read-only folder, and a umask for the duration of a scope.
// Mounting needs the superuser; a fixture that cannot be made says so and the test skips.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtest {

// While alive, no file of this process grows beyond `bytes`. Children started meanwhile
// inherit the limit, so start fixture tools before.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// A tmpfs of `kilobytes` mounted at the folder (made when missing), read-only on request;
// unmounted and removed at the end. isMounted() is false where mounting is not allowed.
class SmallFileSystem {
public:
    SmallFileSystem(const QString &folder, int kilobytes, bool readOnly = false) : folder_(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", readOnly ? MS_RDONLY : 0,
                           options.constData())
                   == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        ::rmdir(QFile::encodeName(folder_).constData());
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return mounted_; }
    QString path() const { return folder_; }

private:
    QString folder_;
    bool mounted_ = false;
};

// The process's umask while alive.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;

private:
    mode_t old_;
};

inline mode_t fileMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0);
}

} // namespace kvtest

/*
 * Writes, copies, moves and names files with POSIX calls, with care for what a failure leaves
 * behind. A replacement is written to a temporary file in the destination's folder, fsynced and
 * renamed into place, and then the folder is synced. makeTempFileBeside() and commitTempFile()
 * split that sequence for callers that fill the file themselves, and WriteBehind can start the
 * disk writes early. The application's temporary folder is guarded by a lock that
 * prepareAppTempDir() takes before it empties the folder.
 */
#include "platform/foundation/FileOps.h"

#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

// The single-instance lock in the application's temporary folder.
constexpr const char kInstanceLockName[] = "instance.lock";

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The result is false in every case, so a failing function can return this call directly. A null
// error drops the message.
bool setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A write may take fewer bytes than offered, so the loop advances by what was taken; 3 MiB needs
// at least three rounds of up to 1 MiB. On failure errno is left for the caller.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(std::min<qint64>(size, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Makes a new or renamed directory entry durable; fsync on the file itself covers only the file.
// Failure is ignored, because the file is already in place by then.
void syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString parentOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// A new exclusive temporary file beside the path: its name, and the open descriptor.
int tempBeside(const QString &path, QByteArray &name)
{
    // The same folder means the same file system, which the later rename needs. 64 UTF-16 units
    // take at most 192 bytes in UTF-8, so with the dots and the pattern the name stays within the
    // usual 255 bytes.
    name = native(parentOf(path) + QStringLiteral("/.") + QFileInfo(path).fileName().left(64) + QStringLiteral(".XXXXXX"));
    // mkstemp writes the chosen name over the X's and creates the file with mode 0600, so callers
    // set the final mode themselves.
    return ::mkstemp(name.data());
}

// Copies the open source into the open destination and fsyncs it.
bool copyContents(int in, int out, QString *error)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return setError(error, QStringLiteral("read failed: ") + errnoText(errno));
        }
        if (!writeAll(out, buffer, n))
            return setError(error, QStringLiteral("write failed: ") + errnoText(errno));
    }
    if (::fsync(out) != 0)
        return setError(error, QStringLiteral("fsync failed: ") + errnoText(errno));
    return true;
}

// Returns an open descriptor that the caller must close, or -1 with the error set. The status is
// read from that descriptor, so it describes the very file that is copied. A symbolic link to a
// regular file is accepted.
int openRegularSource(const QString &source, struct stat &st, QString *error)
{
    const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(source, errnoText(errno)));
        return -1;
    }
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        setError(error, QStringLiteral("%1 is not a regular file").arg(source));
        return -1;
    }
    return in;
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    if (path.isEmpty())
        return setError(error, QStringLiteral("no path to write"));
    QByteArray tempName;
    const int fd = tempBeside(path, tempName);
    if (fd < 0)
        return setError(error, QStringLiteral("cannot write in %1: %2").arg(parentOf(path), errnoText(errno)));
    struct stat old {};
    // An existing file's permission bits carry over to its replacement; a new file gets the usual
    // mode, e.g. 0644 with umask 022.
    const mode_t mode = ::stat(native(path).constData(), &old) == 0 ? (old.st_mode & 07777) : mode_t(userFileMode());
    // The chain stops at the first failing step, so errno below belongs to that step. The fsync
    // must precede the rename, or a crash could leave the new name on incomplete data.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    const int code = errno;
    // close stands on the left so that it runs even when ok is already false.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(tempName.constData());
        return setError(error, QStringLiteral("cannot write %1: %2").arg(path, errnoText(code)));
    }
    // Readers of the path see either the old file or the whole new one. If the path is a symbolic
    // link, the link itself is replaced.
    if (::rename(tempName.constData(), native(path).constData()) != 0) {
        const int renameError = errno;
        ::unlink(tempName.constData());
        return setError(error, QStringLiteral("cannot replace %1: %2").arg(path, errnoText(renameError)));
    }
    syncFolder(parentOf(path));
    return true;
}

unsigned int userFileMode()
{
    // The umask is read from the process status, which leaves it unchanged for other threads.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: "0022" is read as 022, and 0666 without those bits is 0644.
                const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666u & ~mask;
            }
        }
    }
    // Without that line, the mask can only be learnt by setting another and putting it back. The
    // mutex keeps two callers from reading each other's interim 022.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
}

// Creates an empty file next to the destination and returns its path, to be filled by the caller
// and then passed to commitTempFile(). For "film.iso" and the tag "part" the name is
// ".film.iso.part-XXXXXX.iso" with the X's replaced, so the extension is kept.
QString makeTempFileBeside(const QString &destination, const QString &tag, QString *error)
{
    const QFileInfo info(destination);
    if (destination.isEmpty() || info.fileName().isEmpty()) {
        setError(error, QStringLiteral("no file name to write"));
        return QString();
    }
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    return makeTempFile(info.absolutePath(), QStringLiteral(".") + info.fileName().left(64) + QLatin1Char('.') + tag + QLatin1Char('-'),
                        suffix, error);
}

// Takes over the temporary file: afterwards it is either the destination or deleted. Both paths
// must be on one file system, as rename cannot cross. Unlike writeFileAtomically(), this gives the
// file the default mode even when it replaces an existing one.
bool commitTempFile(const QString &temp, const QString &destination, QString *error)
{
    const QByteArray tempName = native(temp);
    // The writer may have closed its descriptor long ago; fsync through a new one still flushes
    // all of the file's data.
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    bool ok = fd >= 0 && ::fchmod(fd, mode_t(userFileMode())) == 0 && ::fsync(fd) == 0;
    int code = errno;
    // A close error counts only if nothing failed earlier, so the first error is the one reported.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        code = errno;
        ok = false;
    }
    if (ok && ::rename(tempName.constData(), native(destination).constData()) != 0) {
        code = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tempName.constData());
        return setError(error, QStringLiteral("cannot write \"%1\": %2").arg(destination, errnoText(code)));
    }
    syncFolder(parentOf(destination));
    return true;
}

// If the file cannot be opened, fd_ is negative and written() does nothing; the caller's own
// writing is not affected.
WriteBehind::WriteBehind(const QString &path)
    : fd_(::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW))
{
}

WriteBehind::~WriteBehind()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Takes the total written so far, not the size of the last piece. With started_ at 0, a call with
// 3 MiB does nothing, and one with 5 MiB starts writing out the first 5 MiB without waiting for
// it; the next step then begins at 9 MiB.
void WriteBehind::written(qint64 bytes)
{
    // Large enough steps that the disk gets long runs; small enough that little is left at the end.
    constexpr qint64 kStep = qint64(4) << 20;
    if (fd_ < 0 || bytes - started_ < kStep)
        return;
    // Advice: a failure here shows, if it matters, in the commit's fsync.
    (void)::sync_file_range(fd_, started_, bytes - started_, SYNC_FILE_RANGE_WRITE);
    started_ = bytes;
}

bool checkWritableFolder(const QString &folder, QString *error, bool mayBeMade)
{
    // Climbs to the nearest existing ancestor: for /a/b/c with only /a present, /a is tested. A
    // dangling link is not climbed past, but ends in the "does not exist" error below.
    if (mayBeMade && !folder.isEmpty() && !QFileInfo(folder).exists() && !QFileInfo(folder).isSymLink()) {
        const QString parent = QFileInfo(QFileInfo(folder).absoluteFilePath()).absolutePath();
        // The root is its own parent, which ends the recursion.
        if (parent != QFileInfo(folder).absoluteFilePath())
            return checkWritableFolder(parent, error, true);
    }
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.exists())
        return setError(error, QStringLiteral("the folder %1 does not exist").arg(folder));
    if (!info.isDir())
        return setError(error, QStringLiteral("%1 is not a folder").arg(folder));
    // Creating a real file also reveals what permission bits do not show, such as a read-only
    // mount.
    QByteArray probe = native(info.absoluteFilePath() + QStringLiteral("/.write-check-XXXXXX"));
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return setError(error, QStringLiteral("cannot write in the folder %1: %2").arg(folder, errnoText(errno)));
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

bool syncTree(const QString &path, QString *error)
{
    // Opens without following links, so a symbolic link given as the path itself is an error.
    const auto syncOne = [error](const std::filesystem::path &entry) {
        const int fd = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return setError(error, QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(entry.c_str()), errnoText(errno)));
        const bool ok = ::fsync(fd) == 0;
        // Saved because close may overwrite errno.
        const int code = errno;
        ::close(fd);
        return ok || setError(error, QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(entry.c_str()), errnoText(code)));
    };
    const std::filesystem::path root(native(path).toStdString());
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(root, ec)))
        return syncOne(root);
    // Each folder is synced as well as its files, since a folder holds the names of its entries.
    // The root comes last, after the loop.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        // is_regular_file and is_directory follow links, hence the separate test. Links, sockets
        // and other special files are skipped.
        if ((it->is_regular_file() || it->is_directory()) && !it->is_symlink() && !syncOne(it->path()))
            return false;
    }
    // The loop also ends on a read error, and only ec tells that from a normal end.
    if (ec)
        return setError(error, QStringLiteral("cannot read %1: %2").arg(path, QString::fromStdString(ec.message())));
    return syncOne(root);
}

bool copyFileSynced(const QString &source, const QString &destination, QString *error)
{
    struct stat st {};
    const int in = openRegularSource(source, st, error);
    if (in < 0)
        return false;
    // O_EXCL refuses an existing destination, so the unlink after a failed copy removes only what
    // was created here. The mode is the source's without its set-id and sticky bits, and is
    // narrowed further by the umask.
    const int out = ::open(native(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return setError(error, QStringLiteral("cannot create %1: %2").arg(destination, errnoText(code)));
    }
    bool ok = copyContents(in, out, error);
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (!ok) {
        ::unlink(native(destination).constData());
        return false;
    }
    syncFolder(parentOf(destination));
    return true;
}

// After a successful link both names share one file, so a change made in place through one shows
// through the other. An existing destination is an error, never replaced.
bool linkOrCopyFile(const QString &source, const QString &destination, QString *error)
{
    if (::link(native(source).constData(), native(destination).constData()) == 0)
        return true;
    if (errno == EEXIST)
        return setError(error, QStringLiteral("%1 already exists").arg(destination));
    if (errno == ENOENT && !QFileInfo::exists(source))
        return setError(error, QStringLiteral("%1 does not exist").arg(source));
    // Reached when linking itself is not possible, for example across file systems.
    return copyFileSynced(source, destination, error);
}

// An existing destination file is replaced. Folders can be moved only within one file system,
// because the copying path accepts regular files alone.
bool moveFile(const QString &source, const QString &destination, QString *error)
{
    if (::rename(native(source).constData(), native(destination).constData()) == 0)
        return true;
    if (errno != EXDEV)
        return setError(error, QStringLiteral("cannot move %1 to %2: %3").arg(source, destination, errnoText(errno)));

    // Another file system: a complete copy beside the destination, then rename it into place,
    // then remove the source. Any failure before the last step keeps the source.
    struct stat st {};
    const int in = openRegularSource(source, st, error);
    if (in < 0)
        return false;
    QByteArray tempName;
    const int out = tempBeside(destination, tempName);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return setError(error, QStringLiteral("cannot write in %1: %2").arg(parentOf(destination), errnoText(code)));
    }
    // Only the contents and the mode bits are carried over; the copy belongs to the current user
    // and has new timestamps.
    bool ok = ::fchmod(out, st.st_mode & 07777) == 0 && copyContents(in, out, error);
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (ok && ::rename(tempName.constData(), native(destination).constData()) != 0) {
        setError(error, QStringLiteral("cannot replace %1: %2").arg(destination, errnoText(errno)));
        ok = false;
    }
    if (!ok) {
        ::unlink(tempName.constData());
        // A failed fchmod or close sets no message of its own, so a general one is filled in.
        if (error && error->isEmpty())
            *error = QStringLiteral("cannot copy %1 to %2").arg(source, destination);
        return false;
    }
    // The new entry is synced before the source is removed, so that a crash in between does not
    // lose both.
    syncFolder(parentOf(destination));
    // A source that stays behind is only logged: the destination is complete, so the move still
    // counts as done.
    if (::unlink(native(source).constData()) != 0)
        qWarning().noquote() << "moveFile: copied but could not remove" << source << errnoText(errno);
    return true;
}

bool isSafeFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return false;
    // The limit counts encoded bytes, not characters: 100 characters of three bytes each make 300
    // and are refused.
    return name.toUtf8().size() <= 255;
}

QString makePrivateTempDir(const QString &parent, const QString &prefix, QString *error)
{
    // A slash in the prefix would put the folder somewhere other than directly in the parent.
    if (!prefix.isEmpty() && !isSafeFileName(prefix)) {
        setError(error, QStringLiteral("the prefix \"%1\" is not a plain name").arg(prefix));
        return QString();
    }
    QByteArray name = native(parent + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    // mkdtemp creates the folder with mode 0700 and writes the final name into the buffer. Nothing
    // here removes it later.
    if (!::mkdtemp(name.data())) {
        setError(error, QStringLiteral("cannot make a folder in %1: %2").arg(parent, errnoText(errno)));
        return QString();
    }
    return QFile::decodeName(name);
}

// Checking and creating are one step, so of two processes trying the same name only one succeeds.
// The empty file stays as the reservation.
bool reserveFileName(const QString &path, int mode, bool *taken, QString *error)
{
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    // Lets a caller tell a name in use, where another may be tried, from a failure that would hit
    // other names too.
    if (taken)
        *taken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::close(fd);
    return true;
}

QString makeTempFile(const QString &parent, const QString &prefix, const QString &suffix, QString *error)
{
    if ((!prefix.isEmpty() && !isSafeFileName(prefix)) || suffix.contains(QLatin1Char('/'))) {
        setError(error, QStringLiteral("the name \"%1…%2\" is not a plain name").arg(prefix, suffix));
        return QString();
    }
    const QByteArray suffixBytes = native(suffix);
    QByteArray name = native(parent + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX")) + suffixBytes;
    // The suffix length tells mkostemps where the X's end; it is counted in encoded bytes, 4 for
    // ".iso". The file is left empty with mode 0600.
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffixBytes.size()), O_CLOEXEC);
    if (fd < 0) {
        setError(error, QStringLiteral("cannot make a file in %1: %2").arg(parent, errnoText(errno)));
        return QString();
    }
    ::close(fd);
    return QFile::decodeName(name);
}

QString appTempDir()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative $XDG_CACHE_HOME is ignored, as it would depend on the current folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    const QString parent = base + QLatin1Char('/') + QLatin1String(kBundleIdentifier);
    const QString dir = parent + QStringLiteral("/tmp");
    QDir().mkpath(parent);
    // Created apart from its parents so that it has mode 0700 from the start. An existing entry is
    // accepted here and examined next.
    if (::mkdir(native(dir).constData(), 0700) != 0 && errno != EEXIST) {
        qWarning().noquote() << "appTempDir: cannot create" << dir << errnoText(errno);
        return QString();
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link in this place is refused, as is a folder
    // owned by another user.
    if (::lstat(native(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        qWarning().noquote() << "appTempDir:" << dir << "is not a private folder of this user";
        return QString();
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(native(dir).constData(), 0700) != 0) {
        qWarning().noquote() << "appTempDir: cannot make" << dir << "private" << errnoText(errno);
        return QString();
    }
    return dir;
}

AppTempStatus prepareAppTempDir(QString *error)
{
    static std::mutex mutex;
    static int lockFd = -1;
    std::lock_guard lock(mutex);
    // Returning here also avoids opening the lock file again: a second flock through a new
    // descriptor would conflict with this process's own lock.
    if (lockFd >= 0)
        return AppTempStatus::Ready; // this process holds it already; its files are in use
    const QString dir = appTempDir();
    if (dir.isEmpty()) {
        setError(error, QStringLiteral("the temporary folder cannot be made private"));
        return AppTempStatus::Failed;
    }
    const QString lockName = QLatin1String(kInstanceLockName);
    // The file's existence means nothing, only the lock on it. O_CLOEXEC keeps helper programs
    // from inheriting the descriptor and holding the lock after this process has ended.
    const int fd = ::open(native(dir + QLatin1Char('/') + lockName).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        setError(error, QStringLiteral("cannot open the instance lock: ") + errnoText(errno));
        return AppTempStatus::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
            setError(error, QStringLiteral("another instance is running"));
            return AppTempStatus::AlreadyRunning;
        }
        setError(error, QStringLiteral("cannot lock the instance lock: ") + errnoText(code));
        return AppTempStatus::Failed;
    }
    // Kept open for the life of the process; the kernel drops the lock at exit, even after a
    // crash. Emptying waits until the lock is held, since another instance's files could be in use
    // before that.
    lockFd = fd;
    // Empty the folder of what an earlier run left behind.
    emptyAppTempDir();
    return AppTempStatus::Ready;
}

bool emptyAppTempDir()
{
    const QString dir = appTempDir();
    if (dir.isEmpty())
        return false;
    // Links are removed, not followed; the instance lock stays with its holder.
    bool removed = true;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(native(dir).toStdString(), ec)) {
        // If the lock file were deleted, a second instance could create and lock a new one while
        // this process still holds the old.
        if (entry.path().filename() == kInstanceLockName)
            continue;
        std::error_code removeError;
        std::filesystem::remove_all(entry.path(), removeError);
        // One entry that cannot be removed does not stop the others, but makes the result false.
        if (removeError) {
            removed = false;
            qWarning().noquote() << "emptyAppTempDir: cannot remove" << QString::fromStdString(entry.path().string())
                                 << QString::fromStdString(removeError.message());
        }
    }
    return removed && !ec;
}

} // namespace kv

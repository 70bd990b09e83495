/*
 * Checks the file helpers on real files: linking, copying and moving, private temporary folders,
 * the locked temporary folder of the application, atomic writes, and the check for writable
 * folders. Each test works in its own temporary folder and reads back the result with the small
 * helpers below. Failures are provoked for real, with missing folders, a file size limit or a
 * small mounted file system. Afterwards the tests look for an error text, an unchanged old file
 * and no stray temporary. Parts that need a second file system or a mount are left out where the
 * machine has none.
 */
#include "platform/foundation/FileOps.h"
#include "support/WriteLimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file is closed, and so flushed, when the helper returns; what follows can read it or look at
// its size.
void write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that cannot be opened gives a marker text, so it is not mistaken for an empty one.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Two names with the same inode on one file system are hard links to one file. If stat fails, the
// result is 0.
ino_t inode(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

// A folder on another file system than the temporary folder, when the machine has one.
QString otherFileSystemDir(const QString &than)
{
    // Device numbers tell file systems apart. Hard links and renames cannot cross from one to
    // another, which is what forces the copy fallbacks.
    struct stat a {}, b {};
    if (::stat(QFile::encodeName(than).constData(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        return QString();
    return QStringLiteral("/dev/shm");
}

} // namespace

TEST(FileOps, LinkElseCopyAndMoveElseCopy)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    write(src, "payload");

    // Same file system: a hard link; an existing destination is refused.
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(kv::linkOrCopyFile(src, linked));
    // The same inode proves a link; a copy would have the same content but an inode of its own.
    EXPECT_EQ(inode(linked), inode(src));
    EXPECT_FALSE(kv::linkOrCopyFile(src, linked));
    EXPECT_FALSE(kv::linkOrCopyFile(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("x"))));

    // Rename on one file system replaces the destination.
    const QString moved = dir.filePath(QStringLiteral("moved"));
    write(moved, "old");
    ASSERT_TRUE(kv::moveFile(linked, moved));
    EXPECT_EQ(read(moved), QByteArray("payload"));
    EXPECT_FALSE(QFileInfo::exists(linked));

    // A move that cannot happen keeps its source.
    QString error;
    // The target folder is missing and is not created on the way.
    EXPECT_FALSE(kv::moveFile(moved, dir.filePath(QStringLiteral("no/such/folder/f")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read(moved), QByteArray("payload"));

    const QString other = otherFileSystemDir(dir.path());
    if (other.isEmpty())
        GTEST_SKIP() << "no second file system for the copy fallbacks";
    QTemporaryDir far(other + QStringLiteral("/korvane-test-XXXXXX"));
    ASSERT_TRUE(far.isValid());
    const QString copied = far.filePath(QStringLiteral("copied"));
    // No hard link is possible from here, so the content has to be copied, and the source stays.
    ASSERT_TRUE(kv::linkOrCopyFile(src, copied));
    EXPECT_EQ(read(copied), QByteArray("payload"));
    EXPECT_TRUE(QFileInfo::exists(src));

    const QString farMoved = far.filePath(QStringLiteral("farMoved"));
    write(farMoved, "old");
    // Across file systems a move is a copy followed by removing the source, and it replaces the
    // old destination just as a rename does.
    ASSERT_TRUE(kv::moveFile(moved, farMoved));
    EXPECT_EQ(read(farMoved), QByteArray("payload"));
    EXPECT_FALSE(QFileInfo::exists(moved));
    // Exactly "copied" and "farMoved". Hidden files count too, since a temporary may have a name
    // with a leading dot.
    EXPECT_EQ(QDir(far.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left

    // Across file systems into a missing folder: the source stays.
    EXPECT_FALSE(kv::moveFile(farMoved, dir.filePath(QStringLiteral("no/such/f"))));
    EXPECT_EQ(read(farMoved), QByteArray("payload"));
}

TEST(FileOps, PrivateTemporaryFoldersAndFiles)
{
    QTemporaryDir dir;
    const QString a = kv::makePrivateTempDir(dir.path(), QStringLiteral("job-"));
    const QString b = kv::makePrivateTempDir(dir.path(), QStringLiteral("job-"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("job-")));
    // Qt keeps the rights in four hex digits: owner, current user, group, others. Only the first
    // two may be set, which is mode 0700.
    EXPECT_EQ(QFileInfo(a).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    const QString f = kv::makeTempFile(a, QStringLiteral("piece"), QStringLiteral(".m4a"));
    ASSERT_FALSE(f.isEmpty());
    EXPECT_TRUE(QFileInfo(f).fileName().startsWith(QStringLiteral("piece")));
    EXPECT_TRUE(f.endsWith(QStringLiteral(".m4a")));
    EXPECT_EQ(QFileInfo(f).size(), 0);
    // The same prefix and suffix again must give another name, or two jobs would write to one
    // file.
    EXPECT_NE(kv::makeTempFile(a, QStringLiteral("piece"), QStringLiteral(".m4a")), f);
    // A prefix with a slash could place the folder outside the given parent, so it is refused.
    EXPECT_TRUE(kv::makePrivateTempDir(dir.path(), QStringLiteral("../escape")).isEmpty());
    EXPECT_TRUE(kv::makeTempFile(dir.path(), QStringLiteral("a/b")).isEmpty());

    for (const char *bad : {"", ".", "..", "a/b"})
        EXPECT_FALSE(kv::isSafeFileName(QString::fromUtf8(bad))) << bad;
    // Common Linux file systems allow 255 bytes for a name; 256 is the first length too many.
    EXPECT_FALSE(kv::isSafeFileName(QString(256, QLatin1Char('x'))));
    EXPECT_TRUE(kv::isSafeFileName(QStringLiteral("My Movie (1).mov")));
}

TEST(FileOps, AppTempDirIsPrivateEmptiedAndLocked)
{
    QTemporaryDir cache;
    // Has to be set before the first call, or the real cache folder of the user would be emptied.
    // It is read anew on each call, as the second cache folder further down relies on.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString tmp = kv::appTempDir();
    ASSERT_EQ(tmp, cache.path() + QStringLiteral("/org.korvane.studio/tmp"));
    // The mask 0x0077 picks the rights of group and others; none may be set.
    EXPECT_EQ(QFileInfo(tmp).permissions() & 0x0077, 0);
    write(tmp + QStringLiteral("/leftover"), "x");
    QDir(tmp).mkpath(QStringLiteral("old/deep"));

    // Another instance holds the lock: nothing is removed.
    const int fd = ::open(QFile::encodeName(tmp + QStringLiteral("/instance.lock")).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(kv::prepareAppTempDir(), kv::AppTempStatus::AlreadyRunning);
    EXPECT_TRUE(QFileInfo::exists(tmp + QStringLiteral("/leftover")));
    ::close(fd);

    ASSERT_EQ(kv::prepareAppTempDir(), kv::AppTempStatus::Ready);
    // The file and the nested folder from before are gone. The lock file has to stay, because it
    // is what tells a second instance that this one runs.
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("instance.lock")});
    // Asking again in the same process keeps what is in use.
    write(tmp + QStringLiteral("/in-use"), "x");
    EXPECT_EQ(kv::prepareAppTempDir(), kv::AppTempStatus::Ready);
    EXPECT_TRUE(QFileInfo::exists(tmp + QStringLiteral("/in-use")));

    // A link planted where the folder belongs is not used.
    QTemporaryDir cache2;
    QDir(cache2.path()).mkpath(QStringLiteral("org.korvane.studio"));
    // The link leads to an existing folder, so a check that only asked whether the path is a
    // folder would accept it.
    ASSERT_TRUE(QFile::link(cache.path(), cache2.path() + QStringLiteral("/org.korvane.studio/tmp")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache2.path()));
    EXPECT_TRUE(kv::appTempDir().isEmpty());
    qunsetenv("XDG_CACHE_HOME");
}

TEST(FileOps, AtomicWriteKeepsModeAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    ASSERT_TRUE(kv::writeFileAtomically(path, "one"));
    // Owner only, narrower than a common umask gives, so that a mode taken from a newly made file
    // would show after the second write.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(kv::writeFileAtomically(path, "two"));
    EXPECT_EQ(read(path), QByteArray("two"));
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // A missing parent folder is an error; it is not created.
    EXPECT_FALSE(kv::writeFileAtomically(dir.filePath(QStringLiteral("missing/f")), "x"));
}

// New files the user asked for follow the umask; a replaced file keeps its own mode.
TEST(FileOps, NewFilesFollowTheUmask)
{
    QTemporaryDir dir;
    struct Case {
        mode_t mask;
        mode_t expected;
    };
    // New files start from 0666 with the bits of the mask removed: 0666 without 022 is 0644,
    // without 077 it is 0600.
    for (const Case c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}}) {
        SCOPED_TRACE(c.mask);
        kvtest::UmaskScope scope(c.mask);
        EXPECT_EQ(kv::userFileMode(), unsigned(c.expected));
        // The mask makes the names differ (022 prints as 18), so each round creates new files
        // instead of replacing some whose mode would be kept.
        const QString movie = dir.filePath(QStringLiteral("m%1.mov").arg(c.mask));
        const QString temp = kv::makeTempFileBeside(movie, QStringLiteral("t"));
        ASSERT_FALSE(temp.isEmpty());
        // In the same folder the finished file can be renamed into place, which would not work
        // across file systems.
        EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(movie).absolutePath());
        EXPECT_TRUE(temp.endsWith(QLatin1String(".mov")));
        EXPECT_EQ(kvtest::fileMode(temp), mode_t(0600)); // private while being written
        write(temp, "movie");
        // The mode changes from 0600 to the one the umask allows here, when the content is
        // complete.
        ASSERT_TRUE(kv::commitTempFile(temp, movie));
        EXPECT_EQ(kvtest::fileMode(movie), c.expected);
        EXPECT_FALSE(QFileInfo::exists(temp));
        const QString archive = dir.filePath(QStringLiteral("a%1").arg(c.mask));
        ASSERT_TRUE(kv::writeFileAtomically(archive, "x"));
        EXPECT_EQ(kvtest::fileMode(archive), c.expected);
    }
}

// A write that fails (file too large, full disk, vanished folder) reports the cause, removes
// what it made and leaves the old file as it was.
TEST(FileOps, FailedWritesLeaveTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.plist"));
    write(path, "old");
    const QByteArray big(256 * 1024, 'x');
    QString error;
    {
        // 256 KiB against a limit of 64 KiB: the write breaks off partway. The limit ends with
        // this block, before the checks and later writes.
        kvtest::FileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(kv::writeFileAtomically(path, big, &error));
    }
    EXPECT_TRUE(error.contains(QLatin1String("File too large"))) << error.toStdString();
    EXPECT_EQ(read(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    kvtest::SmallFileSystem small(dir.filePath(QStringLiteral("small")), 64);
    // Mounting may not be possible here; the rest of the test does not depend on it.
    if (small.isMounted()) {
        const QString onSmall = small.path() + QStringLiteral("/project.plist");
        write(onSmall, "old");
        EXPECT_FALSE(kv::writeFileAtomically(onSmall, big, &error));
        EXPECT_TRUE(error.contains(QLatin1String("No space left"))) << error.toStdString();
        EXPECT_EQ(read(onSmall), QByteArray("old"));
        EXPECT_EQ(QDir(small.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // The folder went away while the file was written: nothing appears, the reason is given.
    const QString gone = dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(gone));
    const QString movie = gone + QStringLiteral("/m.mov");
    const QString temp = kv::makeTempFileBeside(movie, QStringLiteral("t"));
    ASSERT_FALSE(temp.isEmpty());
    // Takes the temporary file along, so the commit finds neither its source nor the target
    // folder.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    EXPECT_FALSE(kv::commitTempFile(temp, movie, &error));
    EXPECT_TRUE(error.contains(QLatin1String("No such file"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(movie));
}

// Writing a growing file out behind the writer changes none of its bytes, and neither a missing
// file nor the end of the writer leaves a descriptor open.
TEST(FileOps, WriteBehindKeepsTheFileAndItsDescriptorsTidy)
{
    QTemporaryDir dir;
    // Counts the open descriptors of this process. Listing the folder opens one itself, but it
    // does so in both counts. The System filter is needed for pipes and sockets, whose entries are
    // links that lead to no file.
    const auto openFiles = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    };
    const int before = openFiles();
    const QString path = dir.filePath(QStringLiteral("movie.mov"));
    QByteArray expected;
    {
        // Unbuffered, so the bytes have reached the system before their position is reported to
        // WriteBehind.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        kv::WriteBehind behind(path);
        for (int step = 0; step < 12; ++step) {
            // Each block of 1 MiB has its own letter, a to l, so a lost or swapped block shows in
            // the comparison.
            const QByteArray block(1 << 20, char('a' + step));
            ASSERT_EQ(file.write(block), block.size());
            expected += block;
            behind.written(file.pos());
        }
        kv::WriteBehind missing(dir.filePath(QStringLiteral("gone.mov")));
        // The file never existed, so a report of 64 MiB written must pass without effect.
        missing.written(qint64(64) << 20);
    }
    // Counted after the block, when the file and both WriteBehind objects are destroyed.
    EXPECT_EQ(openFiles(), before);
    EXPECT_TRUE(read(path) == expected);
}

// Folders that cannot take new files are found before any work.
TEST(FileOps, WritableFolderCheck)
{
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("file")), "x");
    kvtest::SmallFileSystem readOnly(dir.filePath(QStringLiteral("ro")), 64, true);
    struct Case {
        QString folder;
        bool mayBeMade;
        bool ok;
        const char *reason;
    };
    // For a folder that may still be made, the nearest existing parent decides: "missing/deeper"
    // can be created under the temporary folder, but "file/sub" cannot, as its parent is a plain
    // file.
    QList<Case> cases{{dir.path(), false, true, ""},
                      {dir.filePath(QStringLiteral("missing")), false, false, "does not exist"},
                      {dir.filePath(QStringLiteral("missing/deeper")), true, true, ""},
                      {dir.filePath(QStringLiteral("file")), false, false, "is not a folder"},
                      {dir.filePath(QStringLiteral("file/sub")), true, false, "is not a folder"}};
    if (readOnly.isMounted()) {
        cases.append({readOnly.path(), false, false, "Read-only file system"});
        // The new folder does not exist, so the reason has to come from the read-only file system
        // above it.
        cases.append({readOnly.path() + QStringLiteral("/new"), true, false, "Read-only file system"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        QString error;
        EXPECT_EQ(kv::checkWritableFolder(c.folder, &error, c.mayBeMade), c.ok);
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
    // Only the plain file made at the start is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no probe left
}

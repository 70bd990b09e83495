#include "platform/foundation/FileOps.h"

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

void write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

ino_t inode(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

// A folder on another file system than the temporary folder, when the machine has one.
QString otherFileSystemDir(const QString &than)
{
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
    EXPECT_FALSE(kv::moveFile(moved, dir.filePath(QStringLiteral("no/such/folder/f")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read(moved), QByteArray("payload"));

    const QString other = otherFileSystemDir(dir.path());
    if (other.isEmpty())
        GTEST_SKIP() << "no second file system for the copy fallbacks";
    QTemporaryDir far(other + QStringLiteral("/korvane-test-XXXXXX"));
    ASSERT_TRUE(far.isValid());
    const QString copied = far.filePath(QStringLiteral("copied"));
    ASSERT_TRUE(kv::linkOrCopyFile(src, copied));
    EXPECT_EQ(read(copied), QByteArray("payload"));
    EXPECT_TRUE(QFileInfo::exists(src));

    const QString farMoved = far.filePath(QStringLiteral("farMoved"));
    write(farMoved, "old");
    ASSERT_TRUE(kv::moveFile(moved, farMoved));
    EXPECT_EQ(read(farMoved), QByteArray("payload"));
    EXPECT_FALSE(QFileInfo::exists(moved));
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
    EXPECT_EQ(QFileInfo(a).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    const QString f = kv::makeTempFile(a, QStringLiteral("piece"), QStringLiteral(".m4a"));
    ASSERT_FALSE(f.isEmpty());
    EXPECT_TRUE(QFileInfo(f).fileName().startsWith(QStringLiteral("piece")));
    EXPECT_TRUE(f.endsWith(QStringLiteral(".m4a")));
    EXPECT_EQ(QFileInfo(f).size(), 0);
    EXPECT_NE(kv::makeTempFile(a, QStringLiteral("piece"), QStringLiteral(".m4a")), f);
    EXPECT_TRUE(kv::makePrivateTempDir(dir.path(), QStringLiteral("../escape")).isEmpty());
    EXPECT_TRUE(kv::makeTempFile(dir.path(), QStringLiteral("a/b")).isEmpty());

    for (const char *bad : {"", ".", "..", "a/b"})
        EXPECT_FALSE(kv::isSafeFileName(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(kv::isSafeFileName(QString(256, QLatin1Char('x'))));
    EXPECT_TRUE(kv::isSafeFileName(QStringLiteral("My Movie (1).mov")));
}

TEST(FileOps, AppTempDirIsPrivateEmptiedAndLocked)
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString tmp = kv::appTempDir();
    ASSERT_EQ(tmp, cache.path() + QStringLiteral("/org.korvane.studio/tmp"));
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
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("instance.lock")});
    // Asking again in the same process keeps what is in use.
    write(tmp + QStringLiteral("/in-use"), "x");
    EXPECT_EQ(kv::prepareAppTempDir(), kv::AppTempStatus::Ready);
    EXPECT_TRUE(QFileInfo::exists(tmp + QStringLiteral("/in-use")));

    // A link planted where the folder belongs is not used.
    QTemporaryDir cache2;
    QDir(cache2.path()).mkpath(QStringLiteral("org.korvane.studio"));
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
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(kv::writeFileAtomically(path, "two"));
    EXPECT_EQ(read(path), QByteArray("two"));
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_FALSE(kv::writeFileAtomically(dir.filePath(QStringLiteral("missing/f")), "x"));
}

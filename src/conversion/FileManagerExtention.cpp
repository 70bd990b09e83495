/*
 * Builds, creates and clears the paths used for temporary and exported files. On the temporary
 * side a prefix becomes a folder under kv::appTempDir(), files are made inside it, and
 * removeTempFile() takes the same prefix to delete it; the two path getters there answer an empty
 * string on failure. On the output side outputFolder() joins a standard location with the bundle
 * identifier, creates the folder and resolves its links. Nothing is remembered between calls, so
 * the file system is asked afresh each time.
 */
#include "conversion/FileManagerExtention.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <cerrno>
#include <climits>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when anything, even a dangling link, is at the path.
bool somethingAt(const QString &path)
{
    // lstat() looks at the entry itself, so a link whose target is gone still counts as taken;
    // QFileInfo::exists() would follow it and report nothing.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// <location>/<bundle identifier>, created when missing, links resolved.
QString outputFolder(QStandardPaths::StandardLocation location, const QString &sub = QString())
{
    QString dir = QStandardPaths::writableLocation(location);
    // Without a known location the folder goes under the home directory instead of at the file
    // system root.
    if (dir.isEmpty())
        dir = QDir::homePath();
    dir += QLatin1Char('/') + QLatin1String(kv::kBundleIdentifier);
    if (!sub.isEmpty())
        dir += QLatin1Char('/') + sub;
    // Creation has to come before the resolving below, because canonicalFilePath() gives an empty
    // string for a path that does not exist. The result is not checked here: a failure shows up as
    // that empty string, and the unresolved path is returned.
    FileManagerExtention::createDirectoryAtPathIfCan(dir);
    const QString resolved = QFileInfo(dir).canonicalFilePath();
    return resolved.isEmpty() ? dir : resolved;
}

} // namespace

bool FileManagerExtention::createDirectoryAtPathIfCan(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too. Such a
    // link then ends in isDir() and gives false instead of reaching mkpath().
    if (info.exists() || info.isSymLink())
        return info.isDir();
    return QDir().mkpath(path);
}

bool FileManagerExtention::isDirectoryAtPath(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool FileManagerExtention::isSymbolicLinkFileAtPath(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString FileManagerExtention::tempFileDirectory(const QString &prefix)
{
    // The prefix becomes one component of a path, so it must not contain anything that could lead
    // out of the temporary folder.
    if (!kv::isSafeFileName(prefix)) {
        qWarning().noquote() << "FileManagerExtention: the prefix" << prefix << "is not a plain name";
        return QString();
    }
    const QString base = kv::appTempDir();
    if (base.isEmpty())
        return QString();
    const QString dir = base + QLatin1Char('/') + prefix;
    // Creating first and accepting EEXIST leaves no gap between a check and the creation, so two
    // threads asking for the same prefix both succeed.
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) {
        qWarning().noquote() << "FileManagerExtention: cannot create" << dir;
        return QString();
    }
    // EEXIST is also reported for a file or a link of that name. isDir() follows links, so the
    // link test is needed to refuse a link that leads to a folder elsewhere.
    const QFileInfo info(dir);
    if (info.isSymLink() || !info.isDir()) {
        qWarning().noquote() << "FileManagerExtention:" << dir << "is not a folder";
        return QString();
    }
    return dir;
}

QString FileManagerExtention::tempFilePath(const QString &prefix, const QString &extension)
{
    const QString dir = tempFileDirectory(prefix);
    if (dir.isEmpty())
        return QString();
    QString error;
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    const QString path = kv::makeTempFile(dir, prefix, suffix, &error);
    if (path.isEmpty())
        qWarning().noquote() << "FileManagerExtention:" << error;
    return path;
}

void FileManagerExtention::removeTempFile(const QString &prefix)
{
    // The removal below is recursive, so the prefix is checked before any path is built from it.
    if (!kv::isSafeFileName(prefix)) {
        qWarning().noquote() << "FileManagerExtention: the prefix" << prefix << "is not a plain name";
        return;
    }
    const QString base = kv::appTempDir();
    if (base.isEmpty())
        return;
    // With an error_code remove_all() reports file system errors here instead of throwing. A
    // folder that does not exist is no error, and links inside are removed without touching their
    // targets.
    std::error_code ec;
    std::filesystem::remove_all(QFile::encodeName(base + QLatin1Char('/') + prefix).toStdString(), ec);
    if (ec)
        qWarning().noquote() << "FileManagerExtention: cannot remove the folder of" << prefix << QString::fromStdString(ec.message());
}

bool FileManagerExtention::removeTempFiles()
{
    return kv::emptyAppTempDir();
}

void FileManagerExtention::removeAllRecordFiles()
{
    removeTempFile(QStringLiteral("defaultRecordPath"));
}

bool FileManagerExtention::prepareForCreateFilePath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            qWarning().noquote() << "FileManagerExtention: a folder is in the way of the file" << path;
            return false;
        }
        // ENOENT means that someone else removed the entry after lstat() saw it; the way is free,
        // so it counts as success.
        if (::unlink(native.constData()) != 0 && errno != ENOENT) {
            qWarning().noquote() << "FileManagerExtention: cannot remove" << path << qt_error_string(errno);
            return false;
        }
    }
    // A bare file name gets the current directory as its parent. The second test accepts a folder
    // that turned up while the creation was failing.
    const QString parent = QFileInfo(path).absolutePath();
    return createDirectoryAtPathIfCan(parent) || isDirectoryAtPath(parent);
}

QString FileManagerExtention::defaultOutputPath()
{
    return outputFolder(QStandardPaths::MoviesLocation);
}

QString FileManagerExtention::defaultOutputVideoPath()
{
    return defaultOutputPath();
}

QString FileManagerExtention::defaultSaveDocumentPath()
{
    return defaultOutputPath();
}

QString FileManagerExtention::defaultOutputMusicPath()
{
    return outputFolder(QStandardPaths::MusicLocation);
}

QString FileManagerExtention::defaultOutputScreenshotPath()
{
    return outputFolder(QStandardPaths::PicturesLocation);
}

QString FileManagerExtention::defaultRecordPath()
{
    // defaultOutputPath() creates the folder on the way, so the parent of the returned file is
    // normally there.
    return defaultOutputPath() + QStringLiteral("/RecordWavePath.mov");
}

QString FileManagerExtention::projectPath()
{
    return outputFolder(QStandardPaths::MoviesLocation, QStringLiteral("project"));
}

QString FileManagerExtention::libraryPath()
{
    return outputFolder(QStandardPaths::MoviesLocation, QStringLiteral("library"));
}

QString FileManagerExtention::applicationSupportPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + QLatin1String(kv::kBundleIdentifier);
}

QString FileManagerExtention::fullPathWithNumberIncreaseIfExist(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // suffix() is what follows the last dot: "a.tar.gz" gives "gz", and the number later goes
    // before it, as in "a.tar1.gz".
    QString extension = info.suffix();
    QString candidate = path;
    if (extension.isEmpty()) {
        extension = QStringLiteral("mov");
        candidate += QStringLiteral(".mov");
    }
    // Cuts the extension and its dot: "/v/clip.mov" loses 3 + 1 characters and leaves "/v/clip".
    const QString stem = candidate.chopped(extension.size() + 1);
    // The unnumbered name is tested first. If "clip.mov" and "clip1.mov" exist, n = 1 builds
    // "clip1.mov", n = 2 builds "clip2.mov", and the loop ends there. Stopping at INT_MAX keeps
    // ++n from overflowing.
    for (int n = 1; somethingAt(candidate); ++n) {
        if (n == INT_MAX)
            return QString();
        candidate = stem + QString::number(n) + QLatin1Char('.') + extension;
    }
    return candidate;
}

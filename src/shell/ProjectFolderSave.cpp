/*
 * Builds each save beside the live project and moves it into place by renames, so a half-written
 * folder does not take the project's name. A save calls makeStagingFolder, fills the folder it
 * returns, then calls replaceWithStaging. makeStagingFolder first runs recoverInterruptedSaves to
 * settle what an earlier save left. Apart from the test hook no state is kept in memory: the
 * folder names on the disk tell how far a save got.
 */
#include "shell/ProjectFolderSave.h"

#include "platform/foundation/FileOps.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <unistd.h>

namespace project_folder {

namespace {

FaultHook &faultHook()
{
    static FaultHook hook;
    return hook;
}

bool injectedFault(const QString &step, QString *error)
{
    if (faultHook() && faultHook()(step)) {
        if (error)
            *error = QStringLiteral("%1: injected failure (no space left on device)").arg(step);
        return true;
    }
    return false;
}

// Reads errno as it stands, so it must run before a call that can change it, as syncPath does
// ahead of close().
QString errnoText(const QString &what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

bool syncPath(const QString &path, QString *error)
{
    // Folders can be opened only for reading, which is enough for fsync(). O_NOFOLLOW makes open()
    // fail on a link, so the link's target is not synced.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ELOOP) // a link: nothing of ours to sync
            return true;
        if (error)
            *error = errnoText(QStringLiteral("open"), path);
        return false;
    }
    // EINVAL means the object does not support syncing and counts as done.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    if (!ok && error)
        *error = errnoText(QStringLiteral("fsync"), path);
    ::close(fd);
    return ok;
}

bool renamePath(const QString &from, const QString &to, QString *error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = errnoText(QStringLiteral("rename to %1:").arg(to), from);
    return false;
}

} // namespace

void setFaultHook(FaultHook hook)
{
    faultHook() = std::move(hook);
}

// Recovery takes a folder with the suffix for a backup, so a project named "Trip.SaveBackup" would
// be renamed to "Trip" or removed.
bool isReservedName(const QString &name)
{
    return name == kStagingFolderName || name.endsWith(kBackupSuffix);
}

bool removeTree(const QString &path, QString *error)
{
    std::error_code ec;
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), ec);
    if (ec && error)
        *error = QStringLiteral("remove %1: %2").arg(path, QString::fromStdString(ec.message()));
    return !ec;
}

bool keepFilesAside(const QString &folder, const QString &into, QString *error)
{
    namespace fs = std::filesystem;
    const fs::path source = QFile::encodeName(folder).toStdString();
    const fs::path target = QFile::encodeName(into).toStdString();
    std::error_code ec;
    // create_directory() gives false without an error code when the folder is already there; that
    // is refused too, so old files do not mix with the copy.
    if (!fs::create_directory(target, ec) || ec) {
        if (error)
            *error = QStringLiteral("mkdir %1: %2").arg(into, QString::fromStdString(ec ? ec.message() : "exists"));
        return false;
    }
    fs::recursive_directory_iterator it(source, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // The path below source is repeated below target: source/a/b goes to target/a/b. A folder
        // is listed before its contents, so it is handled first.
        const fs::path to = target / fs::relative(it->path(), source, ec);
        const QString from = QFile::decodeName(it->path().c_str());
        if (ec)
            break;
        if (it->is_symlink(ec))
            fs::copy_symlink(it->path(), to, ec);
        else if (it->is_directory(ec))
            fs::create_directory(to, ec);
        else if (!kv::linkOrCopyFile(from, QFile::decodeName(to.c_str()), error))
            return false;
    }
    if (ec && error)
        *error = QStringLiteral("copy %1 to %2: %3").arg(folder, into, QString::fromStdString(ec.message()));
    return !ec;
}

bool syncTree(const QString &path, QString *error)
{
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(QFile::encodeName(path).toStdString(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!syncPath(QFile::decodeName(it->path().c_str()), error))
            return false;
    }
    if (ec) {
        if (error)
            *error = QStringLiteral("list %1: %2").arg(path, QString::fromStdString(ec.message()));
        return false;
    }
    return syncPath(path, error);
}

void recoverInterruptedSaves(const QString &projectsFolder)
{
    const QDir dir(projectsFolder);
    QString error;
    // A staging folder still under this name was never swapped in, so its save did not take
    // effect.
    if (QFileInfo(dir.filePath(kStagingFolderName)).isDir() && !removeTree(dir.filePath(kStagingFolderName), &error))
        qWarning().noquote() << "Leftover save folder not removed:" << error;
    const QStringList backups = dir.entryList({QStringLiteral("*") + kBackupSuffix}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &backup : backups) {
        const QString project = dir.filePath(backup.chopped(kBackupSuffix.size()));
        // A project folder gets its name by a single rename, so one that exists is whole and the
        // backup is surplus.
        if (QFileInfo::exists(project) || QFileInfo(project).isSymLink()) {
            if (!removeTree(dir.filePath(backup), &error))
                qWarning().noquote() << "Leftover save backup not removed:" << error;
        } else if (renamePath(dir.filePath(backup), project, &error)) {
            qWarning().noquote() << "An interrupted save was undone:" << project;
            syncPath(projectsFolder, nullptr);
        } else {
            qWarning().noquote() << "An interrupted save could not be undone:" << error;
        }
    }
}

QString makeStagingFolder(const QString &projectsFolder, QString *error)
{
    // This deletes a staging folder it finds, so two saves must not run in one projects folder at
    // the same time. A leftover that cannot be removed only gives a warning here, and the mkdir
    // below then fails.
    recoverInterruptedSaves(projectsFolder);
    const QString staging = QDir(projectsFolder).filePath(kStagingFolderName);
    if (injectedFault(QStringLiteral("staging"), error))
        return QString();
    if (::mkdir(QFile::encodeName(staging).constData(), 0755) != 0) {
        if (error)
            *error = errnoText(QStringLiteral("mkdir"), staging);
        return QString();
    }
    return staging;
}

bool replaceWithStaging(const QString &projectsFolder, const QString &folderName, QString *error)
{
    const QDir dir(projectsFolder);
    const QString staging = dir.filePath(kStagingFolderName);
    const QString project = dir.filePath(folderName);
    const QString backup = project + kBackupSuffix;

    // The contents reach the disk before any name changes; otherwise a crash could leave the
    // project's name on files whose data was never written.
    if (injectedFault(QStringLiteral("sync"), error) || !syncTree(staging, error))
        return false;
    const bool hadProject = QFileInfo::exists(project);
    if (hadProject) {
        // rename() cannot replace a folder that has contents, so an old backup must go first. The
        // project itself is still in place here.
        if (QFileInfo::exists(backup) && !removeTree(backup, error))
            return false;
        if (injectedFault(QStringLiteral("backup"), error) || !renamePath(project, backup, error))
            return false;
        syncPath(projectsFolder, nullptr);
    }
    if (injectedFault(QStringLiteral("install"), error) || !renamePath(staging, project, error)) {
        // The undo has its own string, so error keeps the reason the install failed. If the undo
        // fails too, the next recovery tries the same rename again.
        QString undo;
        if (hadProject && !renamePath(backup, project, &undo))
            qWarning().noquote() << "The old project stays as" << backup << undo;
        return false;
    }
    // The new folder is in place from here on, so later trouble is only logged and the save counts
    // as done. A backup that stays is removed by the next recovery.
    QString removeError;
    if (!syncPath(projectsFolder, &removeError))
        qWarning().noquote() << "Projects folder not synced:" << removeError;
    if (hadProject && !removeTree(backup, &removeError))
        qWarning().noquote() << "Old project copy not removed:" << removeError;
    return true;
}

} // namespace project_folder

/*
 * Places a record's media in the project folder and tells a file that is gone from one that merely
 * cannot be reached. Existence and identity are asked of the file system, not judged from the path
 * text, so two spellings of one path count as the same file.
 */
#include "timeline/model/ProjectMediaFiles.h"

#include "platform/foundation/FileOps.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace project_media {

QString numberedName(const char *format, qint64 number)
{
    // The cast matches the %ld that the format must contain.
    return QString::asprintf(format, long(number));
}

static bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // Inode numbers are unique only within one device, so both must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool placeFile(const QString &source, const QString &folder, const QString &name, QString *error)
{
    if (source.isEmpty()) {
        if (error)
            *error = QStringLiteral("the item has no media file");
        return false;
    }
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("no project folder to save \"%1\" into").arg(source);
        return false;
    }
    const QString destination = QDir(folder).filePath(name);
    // Saving again into the same folder finds the file in place; returning here avoids linking or
    // copying it over itself.
    if (sameFile(source, destination))
        return true;
    QString reason;
    if (kv::linkOrCopyFile(source, destination, &reason))
        return true;
    if (error)
        *error = reason.isEmpty() ? QStringLiteral("cannot place \"%1\" at \"%2\"").arg(source, destination) : reason;
    return false;
}

bool isMissing(const QString &source)
{
    if (source.isEmpty())
        return true;
    struct stat st {};
    // Only ENOENT counts: a folder that denies access, for example, does not make the file
    // missing.
    return ::lstat(QFile::encodeName(source).constData(), &st) != 0 && errno == ENOENT;
}

QString missingFileMessage(const QString &what, const QString &source)
{
    return QStringLiteral("\nSaved without its file: %1\nItem Copy %2\n%3 does not exist").arg(QStringLiteral("encodeWithCoder:"), what, source);
}

QString copyErrorMessage(const QString &what, const QString &error)
{
    return QStringLiteral("\nError In: %1\nItem Copy %2\n%3").arg(QStringLiteral("encodeWithCoder:"), what, error);
}

bool isPlainFileName(const QString &name)
{
    return kv::isSafeFileName(name);
}

} // namespace project_media

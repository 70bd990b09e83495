#include "conversion/FileManagerExtention.h"

#include "platform/foundation/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

bool FileManagerExtention::createDirectoryAtPathIfCan(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return info.isDir();
    return QDir().mkpath(path);
}

QString FileManagerExtention::tempFileDirectory(const QString &prefix)
{
    if (!kv::isSafeFileName(prefix)) {
        qWarning().noquote() << "FileManagerExtention: the prefix" << prefix << "is not a plain name";
        return QString();
    }
    const QString base = kv::appTempDir();
    if (base.isEmpty())
        return QString();
    const QString dir = base + QLatin1Char('/') + prefix;
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) {
        qWarning().noquote() << "FileManagerExtention: cannot create" << dir;
        return QString();
    }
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
    if (!kv::isSafeFileName(prefix)) {
        qWarning().noquote() << "FileManagerExtention: the prefix" << prefix << "is not a plain name";
        return;
    }
    const QString base = kv::appTempDir();
    if (base.isEmpty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(QFile::encodeName(base + QLatin1Char('/') + prefix).toStdString(), ec);
    if (ec)
        qWarning().noquote() << "FileManagerExtention: cannot remove the folder of" << prefix << QString::fromStdString(ec.message());
}

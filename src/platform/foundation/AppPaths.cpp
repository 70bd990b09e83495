/*
 * Finds the program's folders and files at run time: an environment variable comes first, then
 * places relative to the executable, which covers both a build tree and an installed prefix.
 * Folder functions may return a path that does not exist. Nothing is cached, so changes show on
 * the next call.
 */
#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace kv {

QString executableDir()
{
    char buffer[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(buffer, n)).absolutePath();
}

QString resourceDir()
{
    const QString env = qEnvironmentVariable("KORVANE_RESOURCE_DIR");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    const QString exe = executableDir();
    const QString beside = exe + QStringLiteral("/resources");
    if (QFileInfo(beside).isDir())
        return beside;
    // An executable in /opt/bin gives /opt/share/korvane-studio/resources.
    return QDir::cleanPath(exe + QStringLiteral("/../share/korvane-studio/resources"));
}

QString resourcePath(const QString &relative)
{
    const QString path = resourceDir() + QLatin1Char('/') + relative;
    return QFileInfo::exists(path) ? path : QString();
}

QString documentationDir()
{
    const QString env = qEnvironmentVariable("KORVANE_DOC_DIR");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    const QString beside = executableDir() + QStringLiteral("/doc");
    if (QFileInfo(beside).isDir())
        return beside;
    return QDir::cleanPath(executableDir() + QStringLiteral("/../share/doc/korvane-studio"));
}

QString helperDir()
{
    const QString env = qEnvironmentVariable("KORVANE_HELPER_DIR");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    return executableDir();
}

QString helperPath(const QString &name)
{
    const QString first = helperDir() + QLatin1Char('/') + name;
    // The installed folder is tried even when $KORVANE_HELPER_DIR is set but lacks an executable
    // of this name.
    if (QFileInfo(first).isExecutable())
        return first;
    const QString installed =
        QDir::cleanPath(executableDir() + QStringLiteral("/../libexec/korvane-studio/") + name);
    return QFileInfo(installed).isExecutable() ? installed : QString();
}

} // namespace kv

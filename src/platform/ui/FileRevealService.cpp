/*
 * Shows a path in the file manager through a replaceable process-wide service. With a display,
 * selectFile() tries the D-Bus call first and opens the containing folder only when that did not
 * succeed; the result is false when nothing is at the path or both ways fail.
 */
#include "platform/ui/FileRevealService.h"

#include "platform/ui/Display.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

#include <atomic>

namespace kv {
namespace {

std::atomic<FileRevealService *> installedService{nullptr};

FileRevealService &defaultService()
{
    static FileRevealService service;
    return service;
}

} // namespace

FileRevealService *FileRevealService::current()
{
    FileRevealService *service = installedService.load();
    return service ? service : &defaultService();
}

void FileRevealService::setCurrent(FileRevealService *service)
{
    installedService.store(service);
}

bool FileRevealService::selectFile(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        qInfo().noquote() << "Reveal: nothing at" << path;
        return false;
    }
    if (!ui::hasDisplay()) {
        qInfo().noquote() << "Reveal:" << info.absoluteFilePath();
        return true;
    }
    const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    // A file named "a,b.txt" is sent as "a%2Cb.txt": a comma is legal in a URL, so toEncoded()
    // leaves it, and the array would otherwise hold two broken entries.
    if (!dbusSend.isEmpty()) {
        // dbus-send splits array values at commas.
        const QString url = QString::fromLatin1(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded())
                                .replace(QLatin1Char(','), QStringLiteral("%2C"));
        const QStringList arguments{QStringLiteral("--session"),
                                    QStringLiteral("--dest=org.freedesktop.FileManager1"),
                                    QStringLiteral("--type=method_call"),
                                    QStringLiteral("/org/freedesktop/FileManager1"),
                                    QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                                    QStringLiteral("array:string:") + url,
                                    QStringLiteral("string:")};
        // execute() waits for dbus-send and gives its exit code, or a negative value when it could
        // not start or crashed; anything but 0 goes on to the folder.
        if (QProcess::execute(dbusSend, arguments) == 0)
            return true;
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // absolutePath() leaves out the last name, so "/a/b.txt" opens "/a".
    if (!xdgOpen.isEmpty() && QProcess::startDetached(xdgOpen, {info.absolutePath()}))
        return true;
    qWarning().noquote() << "Reveal: no file manager could show" << info.absoluteFilePath();
    return false;
}

} // namespace kv

#include "platform/foundation/LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cstdio>

namespace kv {
namespace {

// The one log of the process: the file and what it may still take, behind one lock.
struct Log {
    QMutex mutex;
    QFile file;
    qint64 room = 0;
    bool installed = false;
    QtMessageHandler previous = nullptr;
};

Log &theLog()
{
    static Log log;
    return log;
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "log";
}

void writeMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const QByteArray line = QStringLiteral("%1 %2: %3\n")
                                .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                     QString::fromLatin1(levelName(type)), message)
                                .toUtf8();
    bool taken = false; // written, or dropped past the limit
    {
        Log &log = theLog();
        QMutexLocker lock(&log.mutex);
        if (log.file.isOpen() && log.room <= 0) {
            taken = true;
        } else if (log.file.isOpen()) {
            const QByteArray kept = line.size() <= log.room ? line : QByteArray("log limit reached\n");
            taken = log.file.write(kept) == kept.size() && log.file.flush();
            log.room = taken && kept == line ? log.room - line.size() : 0;
        }
    }
    // Serious messages, and any the file could not take, reach standard error.
    if (type == QtCriticalMsg || type == QtFatalMsg || !taken) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
}

} // namespace

bool installLogFile(const QString &path, qint64 limitBytes)
{
    Log &log = theLog();
    QMutexLocker lock(&log.mutex);
    if (log.file.isOpen())
        log.file.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Only a file is rotated: whatever else stands at the path is left alone (and refused).
    const QString previousRun = path + QStringLiteral(".1");
    if (QFileInfo(path).isFile() && !QFileInfo(previousRun).isDir()) {
        QFile::remove(previousRun);
        QFile::rename(path, previousRun);
    }
    log.file.setFileName(path);
    if (!log.file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    log.room = limitBytes;
    if (!log.installed) {
        log.previous = qInstallMessageHandler(writeMessage);
        log.installed = true;
    }
    return true;
}

void uninstallLogFile()
{
    Log &log = theLog();
    QMutexLocker lock(&log.mutex);
    if (log.installed)
        qInstallMessageHandler(log.previous);
    log.installed = false;
    log.file.close();
}

} // namespace kv

/*
 * Builds ISO images of random bytes with genisoimage, compares files, and plays a slow drive
 * through a named pipe. The pipe's constructor opens it and starts a thread that drains it and
 * counts the bytes. The destructor stops that thread before the descriptor and the path go away.
 */
#include "support/DiscFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtest {

QString makeIsoImage(const FixtureDir &dir, const QString &name, qint64 payloadBytes, const QString &volume)
{
    const QString content = dir.file(name + QStringLiteral(".content"));
    QDir().mkpath(content);
    QFile payload(content + QStringLiteral("/payload.bin"));
    if (!payload.open(QIODevice::WriteOnly))
        return QString();
    QByteArray block(1 << 16, Qt::Uninitialized);
    // The last block may be cut short: 100000 bytes are written as 65536 and then 34464, after
    // which left is negative and the loop ends.
    for (qint64 left = payloadBytes; left > 0; left -= block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        payload.write(block.constData(), std::min<qint64>(left, block.size()));
    }
    payload.close();
    const QString output = dir.file(name);
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/genisoimage"),
               {QStringLiteral("-quiet"), QStringLiteral("-V"), volume, QStringLiteral("-o"), output, content});
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QString();
    return QFile::exists(output) ? output : QString();
}

bool sameFileContent(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    // Equal sizes mean that the end of the first file is also the end of the second, so the loop
    // below need only watch one.
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        if (first.read(1 << 20) != second.read(1 << 20))
            return false;
    }
    return true;
}

SlowPipeDrive::SlowPipeDrive(const QString &path)
    : path_(path)
{
    const QByteArray native = path.toLocal8Bit();
    if (::mkfifo(native.constData(), 0600) != 0)
        return;
    // Read-write, so opening never blocks and the pipe always has a writer: no end of file.
    fd_ = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        return;
    reader_ = std::thread([this] {
        std::vector<char> buffer(1 << 16);
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            // The 20 ms timeout keeps an empty pipe from blocking the thread, so stop_ is soon
            // looked at again.
            if (::poll(&ready, 1, 20) > 0) {
                const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
                if (n > 0)
                    read_ += n;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

SlowPipeDrive::~SlowPipeDrive()
{
    // The join comes before the close because the thread still uses fd_. If the pipe failed to
    // open, no thread was started, hence the joinable test.
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
    if (fd_ >= 0)
        ::close(fd_);
    ::unlink(path_.toLocal8Bit().constData());
}

} // namespace kvtest

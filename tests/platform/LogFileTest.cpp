// The program's log keeps the terminal quiet: the system's log lines go to the log file, only
// critical messages also reach standard error; the previous run's log is kept; a log past its
// limit stops growing; a log that cannot be opened leaves the messages where they were.
#include "platform/foundation/LogFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What is written to standard error while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const QString &path) : path_(path)
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    QByteArray text()
    {
        restore();
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    QString path_;
    int saved_ = -1;
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(LogFileTest, MessagesGoToTheFileAndOnlyCriticalOnesToStandardError)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("logs/korvane.log"));
    ASSERT_TRUE(kv::installLogFile(log));
    qInfo("first run");
    ASSERT_TRUE(kv::installLogFile(log)); // a second start keeps the first run's log
    StderrCapture err(dir.filePath(QStringLiteral("stderr")));
    qDebug() << "finish loadddd";
    qWarning() << "Invilidate Size";
    qCritical() << "disk full";
    const QByteArray onStderr = err.text();
    kv::uninstallLogFile();

    const QByteArray written = contents(log);
    EXPECT_TRUE(written.contains("debug: finish loadddd")) << written.constData();
    EXPECT_TRUE(written.contains("warning: Invilidate Size"));
    EXPECT_TRUE(written.contains("critical: disk full"));
    EXPECT_FALSE(written.contains("first run"));
    EXPECT_TRUE(contents(log + ".1").contains("first run"));
    EXPECT_FALSE(onStderr.contains("loadddd")) << onStderr.constData();
    EXPECT_FALSE(onStderr.contains("Invilidate"));
    EXPECT_TRUE(onStderr.contains("disk full"));
}

TEST(LogFileTest, ALogPastItsLimitStopsGrowingAndAnUnopenableOneIsRefused)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("korvane.log"));
    ASSERT_TRUE(kv::installLogFile(log, 200));
    StderrCapture err(dir.filePath(QStringLiteral("stderr")));
    for (int i = 0; i < 20; ++i)
        qInfo("line %d of a chatty run", i);
    const QByteArray onStderr = err.text();
    kv::uninstallLogFile();
    const QByteArray written = contents(log);
    EXPECT_LE(written.size(), 200 + qsizetype(sizeof("log limit reached\n")));
    EXPECT_EQ(written.count("log limit reached"), 1) << written.constData();
    EXPECT_FALSE(onStderr.contains("chatty")) << "dropped, not sent to the terminal";

    EXPECT_FALSE(kv::installLogFile(dir.path())) << "a folder is no log file";
    EXPECT_TRUE(QFileInfo(dir.path()).isDir()) << "and it is left where it is";
    kv::uninstallLogFile();
}

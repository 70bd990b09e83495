// Log lines captured while a LogCapture lives (from any thread).
#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace kvtest {

// Log lines written while an object of this class lives.
class LogCapture
{
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handler); current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    bool contains(const QString &text) const
    {
        for (const QString &l : lines())
            if (l.contains(text))
                return true;
        return false;
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *c = nullptr;
        return c;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (LogCapture *c = current()) {
            QMutexLocker lock(&c->mutex_);
            c->lines_.append(message);
        }
    }
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList lines_;
};

} // namespace kvtest

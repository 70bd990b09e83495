// Child processes: a program by absolute path with an argument list (never a shell), an
// explicit environment, optional standard input (bytes or a file) and standard output to a
// file; the exit status and standard error come back. Another thread may cancel a run.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>

namespace kv {

class Process
{
public:
    struct Result
    {
        bool started = false;      // the program ran
        bool crashed = false;      // ended by a signal
        bool cancelled = false;    // ended by cancel()
        bool timedOut = false;     // ended because the time limit passed
        int exitCode = -1;
        QByteArray standardOutput; // when not sent to a file
        QByteArray standardError;
        QString errorString;       // why it did not start or did not end well
        bool ok() const { return started && !crashed && !cancelled && !timedOut && exitCode == 0; }
    };

    Process();
    Process(const QString &program, const QStringList &arguments);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    void setProgram(const QString &absolutePath);
    void setArguments(const QStringList &arguments);
    // The child's whole environment (default: this process's environment).
    void setEnvironment(const QProcessEnvironment &environment);
    void setWorkingDirectory(const QString &path);
    void setStandardInputData(const QByteArray &data);
    void setStandardInputFile(const QString &path);
    void setStandardOutputFile(const QString &path); // truncated first
    // 0 (default): no limit.
    void setTimeoutMs(int milliseconds);

    // Runs the program to its end on the calling thread. A relative program path is refused.
    Result run();

    // The running child's process id (0 when none runs).
    qint64 processId() const { return pid_.load(); }
    // Thread-safe: the running child is killed (SIGKILL) within a few milliseconds; a run
    // that has not started yet ends at once as cancelled.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

    // One-call form.
    static Result execute(const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

private:
    QString program_;
    QStringList arguments_;
    QProcessEnvironment environment_;
    QString workingDirectory_;
    QByteArray stdinData_;
    bool hasStdinData_ = false;
    QString stdinFile_;
    QString stdoutFile_;
    int timeoutMs_ = 0;
    std::atomic<qint64> pid_{0};
    std::atomic<bool> cancelled_{false};
};

} // namespace kv

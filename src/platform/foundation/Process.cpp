/*
 * Runs one child program through QProcess and blocks the calling thread until it ends. The setters
 * only store values, which are applied when the run begins, so they must be called before it.
 * While the child runs, the thread polls in short waits; the atomic cancel flag and process id are
 * the only state meant to be touched from other threads. Every outcome, including a failure to
 * start, comes back in the result rather than as an exception.
 */
#include "platform/foundation/Process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtDebug>

#include <chrono>

namespace kv {

// The environment is captured at construction; later changes to this process's environment do not
// reach the child.
Process::Process() : environment_(QProcessEnvironment::systemEnvironment()) {}

Process::Process(const QString &program, const QStringList &arguments) : Process()
{
    program_ = program;
    arguments_ = arguments;
}

Process::~Process() = default;

void Process::setProgram(const QString &absolutePath) { program_ = absolutePath; }
void Process::setArguments(const QStringList &arguments) { arguments_ = arguments; }
void Process::setEnvironment(const QProcessEnvironment &environment) { environment_ = environment; }
void Process::setWorkingDirectory(const QString &path) { workingDirectory_ = path; }
void Process::setStandardInputData(const QByteArray &data)
{
    stdinData_ = data;
    // A separate flag, so that empty data still counts as given input: the child then gets a pipe
    // that is closed at once.
    hasStdinData_ = true;
}
void Process::setStandardInputFile(const QString &path) { stdinFile_ = path; }
void Process::setStandardOutputFile(const QString &path) { stdoutFile_ = path; }
void Process::setTimeoutMs(int milliseconds) { timeoutMs_ = milliseconds; }

void Process::cancel()
{
    // Nothing resets the flag, so once cancelled, this object also ends every later run as
    // cancelled.
    cancelled_ = true;
}

// The early returns leave started false and exitCode at -1, so ok() is false for them.
Process::Result Process::run()
{
    Result result;
    if (program_.isEmpty() || !QDir::isAbsolutePath(program_)) {
        result.errorString = QStringLiteral("the program path \"%1\" is not absolute").arg(program_);
        qWarning().noquote() << "Process:" << result.errorString;
        return result;
    }
    if (!QFileInfo(program_).isExecutable()) {
        result.errorString = QStringLiteral("%1 is not an executable program").arg(program_);
        qWarning().noquote() << "Process:" << result.errorString;
        return result;
    }
    if (cancelled_) {
        result.cancelled = true;
        result.errorString = QStringLiteral("cancelled");
        return result;
    }

    QProcess process;
    process.setProgram(program_);
    process.setArguments(arguments_);
    process.setProcessEnvironment(environment_);
    if (!workingDirectory_.isEmpty())
        process.setWorkingDirectory(workingDirectory_);
    // An input file takes precedence over input data. With neither, the null device gives the
    // child end of file at once instead of an open pipe it could wait on forever.
    if (!stdinFile_.isEmpty())
        process.setStandardInputFile(stdinFile_);
    else if (!hasStdinData_)
        process.setStandardInputFile(QProcess::nullDevice());
    if (!stdoutFile_.isEmpty())
        process.setStandardOutputFile(stdoutFile_, QIODevice::Truncate);

    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        result.errorString = process.errorString();
        qWarning().noquote() << "Process: cannot start" << program_ << result.errorString;
        return result;
    }
    result.started = true;
    pid_ = process.processId();
    if (hasStdinData_ && stdinFile_.isEmpty()) {
        process.write(stdinData_);
        // Closes the pipe once the pending bytes are written; a child that reads to end of file
        // would otherwise never finish.
        process.closeWriteChannel();
    }

    // Wait in short steps so a cancel from another thread or the time limit takes effect; the
    // waits also move the pipes' data, so a chatty child never blocks on a full pipe.
    const auto start = std::chrono::steady_clock::now();
    while (!process.waitForFinished(20)) {
        // waitForFinished also returns false when the process is no longer running, so the state
        // tells that apart from a step that merely elapsed.
        if (process.state() == QProcess::NotRunning)
            break;
        // The limit is noticed only between steps: with 50 ms and steps of about 20 ms, the child
        // is killed at roughly 60 ms.
        const bool timedOut =
            timeoutMs_ > 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs_);
        if (cancelled_ || timedOut) {
            result.cancelled = cancelled_;
            // Cancellation wins when both hold, so at most one of the two flags is set.
            result.timedOut = !cancelled_ && timedOut;
            process.kill();
            // Waits for the killed child to be reaped, so its exit status and remaining output can
            // be read below.
            process.waitForFinished(-1);
            break;
        }
    }
    pid_ = 0;
    if (stdoutFile_.isEmpty())
        result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // A kill from the loop above also shows up as CrashExit, so it is excluded here and reported
    // by its own flag; exitCode is -1 in either case.
    result.crashed = process.exitStatus() == QProcess::CrashExit && !result.cancelled && !result.timedOut;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The most specific reason comes first, since a cancelled or timed-out run also has a nonzero
    // exitCode.
    if (result.cancelled)
        result.errorString = QStringLiteral("cancelled");
    else if (result.timedOut)
        result.errorString = QStringLiteral("timed out");
    else if (result.crashed)
        result.errorString = QStringLiteral("%1 crashed").arg(QFileInfo(program_).fileName());
    else if (result.exitCode != 0)
        result.errorString = QStringLiteral("%1 exited with status %2").arg(QFileInfo(program_).fileName()).arg(result.exitCode);
    return result;
}

Process::Result Process::execute(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    // The object is local, so callers of this form have no handle to cancel the run, and no time
    // limit is set.
    Process process(program, arguments);
    process.setEnvironment(environment);
    return process.run();
}

} // namespace kv

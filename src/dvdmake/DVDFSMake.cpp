/*
 * Runs dvdauthor on a project's author.xml to make the VIDEO_TS folder, and holds the tool runner
 * and step base this rests on. Configuring a step stores a closure in action_; start() later runs
 * it on the calling thread, which blocks until the tool ends. Meanwhile other threads may cancel
 * the step or ask for its output, error and progress, which is why those go through mutex_ or
 * atomics.
 */
#include "dvdmake/DVDFSMake.h"

#include "dvdmake/DVDLibrary.h"
#include "platform/foundation/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// The last few lines a tool printed, for an error message.
QString toolMessages(const kv::Process::Result &result)
{
    // Error lines are collected first and the cut keeps the end of the list, so 3 error lines and
    // 2 output lines leave the last 2 error lines and both output lines.
    QStringList lines;
    for (const QByteArray &stream : {result.standardError, result.standardOutput}) {
        for (const QString &line : QString::fromLocal8Bit(stream).split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty())
                lines.append(line.trimmed());
        }
    }
    if (lines.size() > 4)
        lines = lines.mid(lines.size() - 4);
    return lines.join(QStringLiteral(" / "));
}

} // namespace

bool DVDToolRun::run(const QString &tool, const QProcess &description, QString *error,
                     const QString &standardInput, const QString &standardOutput, bool *launched)
{
    if (launched)
        *launched = false;
    const QString program = description.program();
    // The program has to be an absolute path to an executable; a bare tool name counts as not
    // found.
    if (program.isEmpty() || !QFileInfo(program).isAbsolute() || !QFileInfo(program).isExecutable()) {
        *error = QStringLiteral("The tool \"%1\" was not found; it is needed to make the DVD.").arg(tool);
        return false;
    }
    kv::Process *process;
    {
        // The process is stored and cancelled_ tested under the lock that cancel() takes. As
        // cancel() sets the flag before locking, it either finds the new process or its flag is
        // seen here, and no cancel is lost in between.
        std::lock_guard lock(mutex_);
        task_ = std::make_unique<kv::Process>(program, description.arguments());
        process = task_.get();
        process->setWorkingDirectory(description.workingDirectory());
        process->setEnvironment(description.processEnvironment());
        if (!standardInput.isEmpty())
            process->setStandardInputFile(standardInput);
        if (!standardOutput.isEmpty())
            process->setStandardOutputFile(standardOutput);
        if (cancelled_)
            process->cancel();
    }
    // Runs outside the lock, since cancel() needs it while the tool works. The pointer stays valid
    // until the next run() replaces task_, so two runs on one object must not overlap.
    const kv::Process::Result result = process->run();
    if (launched)
        *launched = result.started;
    if (result.ok())
        return true;
    const QString said = toolMessages(result);
    // Cancellation is tested first, because a cancelled tool may also look like one that did not
    // start or ended badly.
    if (result.cancelled || cancelled_)
        *error = QStringLiteral("%1 was cancelled.").arg(tool);
    else if (!result.started)
        *error = QStringLiteral("%1 could not be started: %2").arg(tool, result.errorString);
    else if (result.crashed)
        *error = QStringLiteral("%1 crashed.").arg(tool);
    else
        *error = QStringLiteral("%1 failed (exit status %2)").arg(tool).arg(result.exitCode);
    if (!said.isEmpty() && !result.cancelled)
        *error += QStringLiteral(": ") + said;
    return false;
}

void DVDToolRun::cancel()
{
    // Nothing resets this flag: once cancelled, the object also cancels every later run.
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    if (task_)
        task_->cancel();
}

int64_t DVDFSMake::fileSizeForFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

int64_t DVDFSMake::fileSizeForItem(const QString &path)
{
    // An empty path would make QDir mean the current directory and count its files.
    if (path.isEmpty())
        return 0;
    const QDir folder(path);
    if (!folder.exists())
        return 0;
    int64_t total = 0;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries)
        total += entry.isFile() ? entry.size() : 0;
    return total;
}

void DVDToolStep::start()
{
    // Leaving here keeps ran_ false, so isFailed() stays false for a step that never began.
    if (!action_ || task_.isCancelled())
        return;
    action_();
}

void DVDToolStep::cancel()
{
    task_.cancel();
}

QString DVDToolStep::output() const
{
    std::lock_guard lock(mutex_);
    return output_;
}

bool DVDToolStep::isFailed() const
{
    std::lock_guard lock(mutex_);
    return ran_ && !error_.isEmpty();
}

QString DVDToolStep::errorString() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

void DVDToolStep::setError(const QString &error)
{
    std::lock_guard lock(mutex_);
    error_ = error;
    if (!error.isEmpty())
        qWarning("%s: %s", logName_, qPrintable(error));
}

void DVDFSMake::dvd(std::shared_ptr<DVDLibrary> dvd, const QString &work)
{
    // The closure shares ownership of the project but holds a plain `this`, so the step must still
    // exist when start() runs.
    action_ = [this, dvd, work] { dvdHelper(dvd, work); };
}

double DVDFSMake::progress() const
{
    // With 300 MB written and a work folder of 1200 MB this gives 0.25. The divisor is at least 1,
    // which covers an empty folder and a call before the size is known; the result is not capped
    // at 1.
    return double(fileSizeForItem(output())) / double(std::max<int64_t>(1, totalSize_));
}

void DVDFSMake::dvdHelper(const std::shared_ptr<DVDLibrary> &dvd, const QString &work)
{
    {
        std::lock_guard lock(mutex_);
        ran_ = true;
    }
    if (!dvd || work.isEmpty() || !QFileInfo(work).isDir()) {
        setError(QStringLiteral("The DVD work folder \"%1\" does not exist.").arg(work));
        return;
    }
    const QDir folder(work);
    // Measured before author.xml is written and the tool starts, so the divisor of progress()
    // stays fixed during the run.
    totalSize_ = fileSizeForItem(work);
    const QString media = folder.filePath(QStringLiteral("dvd.dvdmedia"));
    {
        std::lock_guard lock(mutex_);
        output_ = media + QStringLiteral("/VIDEO_TS");
    }
    // Only a package this step makes is removed again.
    const bool mediaExisted = QFileInfo::exists(media);
    const QString author = folder.filePath(QStringLiteral("author.xml"));
    QString error;
    if (!kv::writeFileAtomically(author, dvd->authorContent().toUtf8(), &error)) {
        setError(QStringLiteral("The DVD project could not be written: %1").arg(error));
        return;
    }
    const std::unique_ptr<QProcess> description = dvd->task(
        QStringLiteral("dvdauthor"), work,
        {QStringLiteral("-x"), QStringLiteral("author.xml"), QStringLiteral("-o"), QStringLiteral("dvd.dvdmedia")});
    if (!toolPath_.isEmpty())
        description->setProgram(toolPath_);
    bool ok = task_.run(QStringLiteral("dvdauthor"), *description, &error);
    // Only dvdauthor reads this file, so it goes whether the run succeeded or not.
    QFile::remove(author);
    // Exit status 0 is not enough; the main IFO file must be there as well. Reading output_
    // without the lock is possible because only this thread writes it.
    if (ok && !QFileInfo(output_ + QStringLiteral("/VIDEO_TS.IFO")).isFile()) {
        ok = false;
        error = QStringLiteral("dvdauthor finished without writing the DVD's VIDEO_TS folder.");
    }
    // A full disk may show only when the written files reach it.
    if (ok && !kv::syncTree(media, &error)) {
        ok = false;
        error = QStringLiteral("The DVD file system could not be written: %1").arg(error);
    }
    if (!ok) {
        if (!mediaExisted)
            QDir(media).removeRecursively();
        setError(error);
    }
}

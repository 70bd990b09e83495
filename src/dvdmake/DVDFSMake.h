// Builds the DVD file system of a work folder with dvdauthor: "author.xml" from the project,
// then "dvd.dvdmedia/VIDEO_TS". Configured first, run later by the DVD job's work list.
// Also holds the small pieces the three tool steps share (file sizes, running a tool).
#pragma once

#include "platform/foundation/Process.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class DVDLibrary;
class QProcess;

// The running tool of a step and the step's recorded operation, safe to cancel from any thread.
class DVDToolRun {
public:
    // Runs the process description (program, arguments, folder, environment) to its end.
    // Fills `error` with a clear message when the tool is missing, cannot start, is cancelled,
    // crashes or exits with a non-zero status (quoting the end of its messages).
    // `launched` tells whether the tool was started (and so had its output file made).
    bool run(const QString &tool, const QProcess &description, QString *error,
             const QString &standardInput = QString(), const QString &standardOutput = QString(),
             bool *launched = nullptr);
    void cancel();
    bool isCancelled() const { return cancelled_; }

private:
    std::mutex mutex_;
    std::unique_ptr<kv::Process> task_;
    std::atomic<bool> cancelled_{false};
};

// What the three tool steps share: the operation recorded when the step is configured and run
// later by start(), the running tool (cancellable from any thread), the step's output, and the
// error of a step that ran.
class DVDToolStep {
public:
    DVDToolStep(const DVDToolStep &) = delete;
    DVDToolStep &operator=(const DVDToolStep &) = delete;

    // Runs the recorded step on the calling thread (nothing when cancelled before).
    void start();
    // Keeps the step from starting, or stops the running tool. Any thread.
    void cancel();

    // Whether the step ran and failed, and why (cancelled steps count as failed).
    bool isFailed() const;
    QString errorString() const;

    // Use this program in place of the tool found beside the executable or on the path.
    void setToolPath(const QString &absolutePath) { toolPath_ = absolutePath; }

    QString output() const;

protected:
    // `logName` starts the warning logged for each error (e.g. "DVD image").
    explicit DVDToolStep(const char *logName) : logName_(logName) {}
    ~DVDToolStep() = default;

    // Records the error (an empty one clears it) and logs a non-empty one.
    void setError(const QString &error);

    DVDToolRun task_;
    std::function<void()> action_;
    mutable std::mutex mutex_;
    QString output_;
    QString toolPath_;
    bool ran_ = false;
    QString error_;

private:
    const char *logName_;
};

class DVDFSMake : public DVDToolStep {
public:
    DVDFSMake() : DVDToolStep("DVD file system") {}

    // Records the step for the project and the work folder; nothing happens on disk yet.
    // Runs "dvdauthor" (see setToolPath).
    void dvd(std::shared_ptr<DVDLibrary> dvd, const QString &work);
    // Size of VIDEO_TS so far over the size of the work folder when the step began.
    double progress() const;

    static int64_t fileSizeForFile(const QString &path);
    // The sizes of the entries directly inside a folder; subfolders add 0.
    static int64_t fileSizeForItem(const QString &path);

    int64_t totalSize() const { return totalSize_; }

private:
    void dvdHelper(const std::shared_ptr<DVDLibrary> &dvd, const QString &work);

    std::atomic<int64_t> totalSize_{0};
};

// Starts the helper programs that lie beside the executable ("QTMovieHelperTask",
// "SamplePointsTask") and keeps the running child so that another thread can wait for it or
// kill it. The child gets an argument list (never a shell), the program's absolute path and
// the caller's environment.
#pragma once

#include "platform/foundation/Process.h"

#include <QString>
#include <QStringList>

#include <memory>

class MovieHelperTask {
public:
    ~MovieHelperTask();
    MovieHelperTask(const MovieHelperTask &) = delete;
    MovieHelperTask &operator=(const MovieHelperTask &) = delete;

    // Starts "QTMovieHelperTask" with the verb followed by the arguments and returns at once.
    // Null (logged) when the helper is missing.
    static std::shared_ptr<MovieHelperTask> launchMovieHelperTask(const QString &verb, const QStringList &arguments);
    // Starts the named helper program with the arguments; null (logged) when it is missing.
    static std::shared_ptr<MovieHelperTask> launchHelper(const QString &name, const QStringList &arguments);

    // Blocks until the child has ended and returns how it ended.
    kv::Process::Result waitUntilExit();
    // Kills the child (SIGKILL); safe from any thread, also before it has started.
    void terminate();
    bool isRunning() const;
    // The child's process id while it runs (0 otherwise).
    qint64 processIdentifier() const;
    QString launchPath() const { return launchPath_; }
    QStringList arguments() const { return arguments_; }

private:
    struct State;
    MovieHelperTask() = default;
    QString launchPath_;
    QStringList arguments_;
    std::shared_ptr<State> state_;
};

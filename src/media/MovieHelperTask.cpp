/*
 * Runs a helper program on a detached thread and lets other threads wait for it, kill it or query
 * it. The task and the thread share one State: the thread stores the result and raises the
 * finished flag under the mutex, then wakes the waiters. Dropping the task does not kill the
 * child, which runs on to its end.
 */
#include "media/MovieHelperTask.h"

#include "platform/foundation/AppPaths.h"

#include <QDebug>
#include <QProcessEnvironment>

#include <condition_variable>
#include <mutex>
#include <thread>

struct MovieHelperTask::State {
    kv::Process process;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    kv::Process::Result result;
};

MovieHelperTask::~MovieHelperTask() = default;

std::shared_ptr<MovieHelperTask> MovieHelperTask::launchMovieHelperTask(const QString &verb, const QStringList &arguments)
{
    // The verb comes first: "joiner" with one archive path gives the child two arguments.
    return launchHelper(QStringLiteral("QTMovieHelperTask"), QStringList{verb} + arguments);
}

std::shared_ptr<MovieHelperTask> MovieHelperTask::launchHelper(const QString &name, const QStringList &arguments)
{
    const QString program = kv::helperPath(name);
    if (program.isEmpty()) {
        qWarning().noquote() << "MovieHelperTask: the helper program" << name << "is missing in" << kv::helperDir();
        return nullptr;
    }
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<MovieHelperTask> task(new MovieHelperTask);
    task->launchPath_ = program;
    task->arguments_ = arguments;
    auto state = std::make_shared<State>();
    state->process.setProgram(program);
    state->process.setArguments(arguments);
    state->process.setEnvironment(QProcessEnvironment::systemEnvironment());
    task->state_ = state;
    // The run holds the state alive by itself, so dropping the task never blocks.
    std::thread([state] {
        kv::Process::Result result = state->process.run();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->result = std::move(result);
        state->finished = true;
        state->ended.notify_all();
    }).detach();
    return task;
}

kv::Process::Result MovieHelperTask::waitUntilExit()
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    // The predicate covers a child that ended before the call as well as spurious wakeups.
    state_->ended.wait(lock, [this] { return state_->finished; });
    // A copy is returned, so several waiters can each have the result.
    return state_->result;
}

void MovieHelperTask::terminate()
{
    // The mutex is not needed here, as it guards only the flag and the result.
    state_->process.cancel();
}

bool MovieHelperTask::isRunning() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->finished;
}

qint64 MovieHelperTask::processIdentifier() const
{
    return state_->process.processId();
}

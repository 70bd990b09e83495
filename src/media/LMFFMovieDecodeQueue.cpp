#include "media/LMFFMovieDecodeQueue.h"

#include <QDebug>
#include <QRunnable>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

struct LMFFMovieDecodeQueue::State {
    std::mutex mutex;
    std::condition_variable done;
    std::deque<Operation> operations;
    std::uint64_t added = 0;
    std::uint64_t finished = 0;
    bool running = false;
};

namespace {

thread_local const LMFFMovieDecodeQueue::State *t_currentQueue = nullptr;

// Decode queues borrow threads from this pool while they have work. The limit is high because
// a queue's operation may wait on another queue; idle threads expire.
QThreadPool *decodePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool; // never destroyed: operations may still run at exit
        p->setMaxThreadCount(256);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return pool;
}

void drain(const std::shared_ptr<LMFFMovieDecodeQueue::State> &state)
{
    const LMFFMovieDecodeQueue::State *previous = t_currentQueue;
    t_currentQueue = state.get();
    for (;;) {
        LMFFMovieDecodeQueue::Operation operation;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->operations.empty()) {
                state->running = false;
                break;
            }
            operation = std::move(state->operations.front());
            state->operations.pop_front();
        }
        try {
            if (operation)
                operation();
        } catch (const std::exception &e) {
            qWarning("decode queue: operation failed: %s", e.what());
        } catch (...) {
            qWarning("decode queue: operation failed");
        }
        // The operation (and what it holds, perhaps the last reference to a movie) goes
        // before the operation counts as finished.
        operation = nullptr;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            ++state->finished;
        }
        state->done.notify_all();
    }
    t_currentQueue = previous;
}

} // namespace

LMFFMovieDecodeQueue::LMFFMovieDecodeQueue() : state_(std::make_shared<State>()) {}

LMFFMovieDecodeQueue::~LMFFMovieDecodeQueue()
{
    // Operations hold the state; a queue released from its own operation just lets them run out.
    if (!isCurrent())
        waitUntilAllOperationsAreFinished();
}

std::uint64_t LMFFMovieDecodeQueue::addOperation(Operation operation)
{
    std::uint64_t ticket = 0;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->operations.push_back(std::move(operation));
        ticket = ++state_->added;
        if (!state_->running) {
            state_->running = true;
            start = true;
        }
    }
    if (start) {
        std::shared_ptr<State> state = state_;
        decodePool()->start([state] { drain(state); });
    }
    return ticket;
}

bool LMFFMovieDecodeQueue::waitUntilFinished(std::uint64_t ticket)
{
    if (isCurrent()) {
        qWarning("decode queue: an operation cannot wait for its own queue");
        return false;
    }
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->done.wait(lock, [&] { return state_->finished >= ticket; });
    return true;
}

bool LMFFMovieDecodeQueue::waitUntilAllOperationsAreFinished()
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        ticket = state_->added;
    }
    return waitUntilFinished(ticket);
}

bool LMFFMovieDecodeQueue::isCurrent() const
{
    return t_currentQueue == state_.get();
}

std::uint64_t LMFFMovieDecodeQueue::operationCount() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->added - state_->finished;
}

#include "conversion/OperationThreadQueue.h"

#include <QThread>
#include <QtDebug>

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>

struct OperationThreadQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<Operation> queue;
    unsigned long long added = 0;    // operations queued so far
    unsigned long long finished = 0; // operations run so far
    bool stopping = false;
    QThread *thread = nullptr; // set before the constructor returns, then never changed
};

OperationThreadQueue *OperationThreadQueue::share()
{
    // Made once, thread-safely, and kept for the life of the process.
    static OperationThreadQueue *queue = new OperationThreadQueue();
    return queue;
}

OperationThreadQueue *OperationThreadQueue::share2()
{
    static OperationThreadQueue *queue = new OperationThreadQueue();
    return queue;
}

OperationThreadQueue *OperationThreadQueue::currentFrameImageQueue()
{
    static OperationThreadQueue *queue = new OperationThreadQueue();
    return queue;
}

OperationThreadQueue::OperationThreadQueue() : state_(std::make_shared<State>())
{
    std::promise<QThread *> started;
    std::future<QThread *> thread = started.get_future();
    // The thread owns the promise, so nothing it touches goes away while it reports.
    thread_ = std::thread([state = state_, started = std::move(started)]() mutable {
        // Qt adopts the thread, so it has a QThread for the life of the loop.
        QThread *self = QThread::currentThread();
        self->setObjectName(QStringLiteral("OperationThreadQueue"));
        started.set_value(self);
        runOperations(state);
    });
    state_->thread = thread.get();
}

OperationThreadQueue::~OperationThreadQueue()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach(); // destroyed by one of its own operations: the loop ends by itself
    else if (thread_.joinable())
        thread_.join();
}

void OperationThreadQueue::addOperation(Operation operation)
{
    if (!operation)
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back(std::move(operation));
        ++state_->added;
    }
    state_->wake.notify_one();
}

bool OperationThreadQueue::waitUntilAllOperationsAreFinished()
{
    if (isCurrentThread()) {
        qWarning() << "OperationThreadQueue: waitUntilAllOperationsAreFinished on the frame thread itself is refused";
        return false;
    }
    std::unique_lock lock(state_->mutex);
    const unsigned long long target = state_->added;
    state_->done.wait(lock, [&] { return state_->finished >= target; });
    return true;
}

QThread *OperationThreadQueue::thread() const
{
    return state_->thread;
}

bool OperationThreadQueue::isCurrentThread() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

void OperationThreadQueue::runOperations(const std::shared_ptr<State> &state)
{
    for (;;) {
        Operation operation;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
            if (state->queue.empty())
                return; // stopping, and nothing left to run
            operation = std::move(state->queue.front());
            state->queue.pop_front();
        }
        try {
            operation();
        } catch (const std::exception &e) {
            qWarning().noquote() << "OperationThreadQueue: an operation raised" << e.what();
        } catch (...) {
            qWarning() << "OperationThreadQueue: an operation raised an exception";
        }
        operation = nullptr; // release what it held before the waiters are told
        {
            std::lock_guard lock(state->mutex);
            ++state->finished;
        }
        state->done.notify_all();
    }
}

/*
 * Runs closures one after another on a single worker thread, with the queue's state guarded by one
 * mutex. Adding, suspending, ending and finishing an operation each notify one condition variable,
 * which both run() and callers waiting for the queue to drain sleep on.
 */
#include "capture/CaptureOperationQueue.h"

CaptureOperationQueue::CaptureOperationQueue() : worker_([this] { run(); }) {}

CaptureOperationQueue::~CaptureOperationQueue()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // With work still waiting, a suspended worker would never reach its exit and the join
        // below would not return.
        state_.suspended = false;
        state_.ending = true;
    }
    changed_.notify_all();
    worker_.join();
}

void CaptureOperationQueue::addOperation(std::function<void()> operation)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        state_.waiting.push_back(std::move(operation));
    }
    changed_.notify_all();
}

void CaptureOperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        state_.suspended = suspended;
    }
    changed_.notify_all();
}

bool CaptureOperationQueue::isSuspended() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return state_.suspended;
}

int CaptureOperationQueue::operationCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return int(state_.waiting.size()) + (state_.running ? 1 : 0);
}

void CaptureOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return state_.waiting.empty() && !state_.running; });
}

void CaptureOperationQueue::run()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return (!state_.waiting.empty() && !state_.suspended) || (state_.ending && state_.waiting.empty()); });
        if (state_.waiting.empty())
            return; // ending with nothing left
        std::function<void()> operation = std::move(state_.waiting.front());
        state_.waiting.pop_front();
        // Set under the same lock as the pop, so no waiter sees an empty deque while the operation
        // is still to run; the lock is then dropped so that the operation itself may add work.
        state_.running = true;
        guard.unlock();
        operation();
        guard.lock();
        state_.running = false;
        changed_.notify_all();
    }
}

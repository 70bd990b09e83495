#include "conversion/OperationThreadQueue.h"

#include <QtDebug>

#include <exception>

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

OperationThreadQueue::OperationThreadQueue()
{
    thread_ = std::thread([this] { runOperations(); });
}

OperationThreadQueue::~OperationThreadQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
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
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(operation));
        ++added_;
    }
    wake_.notify_one();
}

bool OperationThreadQueue::waitUntilAllOperationsAreFinished()
{
    if (isCurrentThread()) {
        qWarning() << "OperationThreadQueue: waitUntilAllOperationsAreFinished on the frame thread itself is refused";
        return false;
    }
    std::unique_lock lock(mutex_);
    const unsigned long long target = added_;
    done_.wait(lock, [&] { return finished_ >= target; });
    return true;
}

bool OperationThreadQueue::isCurrentThread() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

void OperationThreadQueue::runOperations()
{
    for (;;) {
        Operation operation;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return; // stopping, and nothing left to run
            operation = std::move(queue_.front());
            queue_.pop_front();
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
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        done_.notify_all();
    }
}

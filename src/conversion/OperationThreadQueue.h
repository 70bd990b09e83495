// The frame thread: one long-lived background thread that runs the operations handed to it
// strictly one after another, in the order they were handed over from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class OperationThreadQueue
{
public:
    using Operation = std::function<void()>;

    // The process-wide queue, made (and its thread started) on first use; thread-safe.
    static OperationThreadQueue *share();
    // A second, independent queue with a thread of its own.
    static OperationThreadQueue *share2();

    // Starts the thread. share() is the normal way in; separate queues serve tests.
    OperationThreadQueue();
    // Runs what is still queued, then ends the thread.
    ~OperationThreadQueue();
    OperationThreadQueue(const OperationThreadQueue &) = delete;
    OperationThreadQueue &operator=(const OperationThreadQueue &) = delete;

    // Queues the operation and returns at once. An exception escaping it is caught and logged.
    void addOperation(Operation operation);
    void addOperationWithBlock(Operation block) { addOperation(std::move(block)); }

    // Blocks until every operation queued before the call has run. Refused (false, logged)
    // when called on the frame thread itself, where it could only deadlock.
    bool waitUntilAllOperationsAreFinished();

    // True on this queue's thread.
    bool isCurrentThread() const;
    std::thread::id threadId() const { return thread_.get_id(); }

private:
    void runOperations();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Operation> queue_;
    unsigned long long added_ = 0;    // operations queued so far
    unsigned long long finished_ = 0; // operations run so far
    bool stopping_ = false;
    std::thread thread_;
};

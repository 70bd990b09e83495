// The frame thread: one long-lived background thread that runs the operations handed to it
// strictly one after another, in the order they were handed over from any thread.
//
// Every picture rendered off the main thread (preview frames, export frames, template
// previews) goes through share(), so the template engine and the renderers are never entered
// by two of those jobs at once.
#pragma once

#include <functional>
#include <memory>
#include <thread>

class QThread;

class OperationThreadQueue
{
public:
    using Operation = std::function<void()>;

    // The process-wide queue, made (and its thread started) on first use; thread-safe.
    static OperationThreadQueue *share();
    // A second, independent queue with a thread of its own.
    static OperationThreadQueue *share2();
    // A third, process-wide serial queue for frame-image work, made on first use; independent
    // of the two above (its own thread).
    static OperationThreadQueue *currentFrameImageQueue();

    // Starts the thread. share() is the normal way in; separate queues serve tests.
    OperationThreadQueue();
    // Runs what is still queued, then ends the thread. When one of the queue's own operations
    // destroys it, the thread runs the rest and then ends by itself.
    ~OperationThreadQueue();
    OperationThreadQueue(const OperationThreadQueue &) = delete;
    OperationThreadQueue &operator=(const OperationThreadQueue &) = delete;

    // Queues the operation and returns at once. An exception escaping it is caught and logged.
    void addOperation(Operation operation);
    void addOperationWithBlock(Operation block) { addOperation(std::move(block)); }

    // Queued operations cannot be withdrawn: this does nothing, and every queued operation
    // still runs. (A caller that wants to skip work checks its own flag inside the operation.)
    void cancelAllOperations() {}

    // Blocks until every operation queued before the call has run. Refused (false, logged)
    // when called on the frame thread itself, where it could only deadlock.
    bool waitUntilAllOperationsAreFinished();

    // The worker thread (valid for the life of the queue), e.g. to compare with
    // QThread::currentThread() or to give objects that belong to the frame thread.
    QThread *thread() const;
    // True on this queue's thread.
    bool isCurrentThread() const;

private:
    struct State;
    static void runOperations(const std::shared_ptr<State> &state);

    // Shared with the thread, so the thread may outlive a queue destroyed from inside it.
    std::shared_ptr<State> state_;
    std::thread thread_;
};

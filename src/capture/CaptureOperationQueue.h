// A serial queue of operations on a worker thread of its own, with a suspension switch: the
// screen recorder's queue of appends. Operations run one at a time, in the order added; while
// the queue is suspended none starts. The destructor waits for what was added.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CaptureOperationQueue {
public:
    CaptureOperationQueue();
    ~CaptureOperationQueue();
    CaptureOperationQueue(const CaptureOperationQueue &) = delete;
    CaptureOperationQueue &operator=(const CaptureOperationQueue &) = delete;

    void addOperation(std::function<void()> operation);
    void setSuspended(bool suspended);
    bool isSuspended() const;
    // Operations waiting or running.
    int operationCount() const;
    // Returns when no operation waits or runs (a suspended queue with work never returns:
    // resume it first).
    void waitUntilAllOperationsAreFinished();

private:
    void run();

    struct State {
        std::deque<std::function<void()>> waiting;
        bool running = false; // an operation is being run
        bool suspended = false;
        bool ending = false;
    };
    mutable std::mutex lock_;
    std::condition_variable changed_;
    State state_;
    std::thread worker_;
};

// The serial decode queue of one movie: operations run one at a time, in the order they were
// added, on a thread of a process-wide pool (so many open movies do not each hold a thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class LMFFMovieDecodeQueue {
public:
    using Operation = std::function<void()>;

    LMFFMovieDecodeQueue();
    // Waits for what is queued, unless called from one of this queue's own operations.
    ~LMFFMovieDecodeQueue();
    LMFFMovieDecodeQueue(const LMFFMovieDecodeQueue &) = delete;
    LMFFMovieDecodeQueue &operator=(const LMFFMovieDecodeQueue &) = delete;

    // Queues the operation and returns its ticket at once. An exception escaping the operation
    // is caught and logged.
    std::uint64_t addOperation(Operation operation);
    // Blocks until the operation with that ticket (and every one before it) has run. Returns
    // false without waiting when called from this queue's own operation, where it could only
    // deadlock.
    bool waitUntilFinished(std::uint64_t ticket);
    // Blocks until every operation queued before the call has run (same refusal as above).
    bool waitUntilAllOperationsAreFinished();
    // True while the calling thread runs one of this queue's operations.
    bool isCurrent() const;
    // Operations queued and not yet finished.
    std::uint64_t operationCount() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

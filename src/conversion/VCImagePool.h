// The video converter's picture buffers: bitmap contexts free for drawing and contexts filled
// and waiting to be encoded, each list oldest first and guarded by its own lock. A context is
// in at most one list at a time, or in the hands of a drawer or of the encoder.
#pragma once

#include "platform/picture/BitmapContext.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class VCImagePool {
public:
    using Context = std::shared_ptr<kv::BitmapContext>;

    VCImagePool() = default;

    // The oldest free context (null when none), cleared to opaque black so that every frame
    // drawn into it starts from black.
    Context getFreeImageContext();
    // The oldest free context (null when none) as it was left, still holding an earlier frame:
    // only for a drawer that replaces every pixel with opaque ones, or clears it first itself.
    Context getFreeImageContextToCover();
    void appendFreeImageContext(const Context &context);
    // The oldest filled context, or null.
    Context getBufferedImageContext();
    void appendBufferedImageContext(const Context &context);
    // Wait up to `seconds` until a free (or filled) context is there; true when one is. The
    // waits are bounded so that callers keep checking for a cancel.
    bool waitForFreeImageContext(double seconds) const;
    bool waitForBufferedImageContext(double seconds) const;
    // Empties the filled list, then the free list.
    void clearPool();

    int freeCount() const;
    int bufferedCount() const;

private:
    Context takeFreeImageContext();

    mutable std::mutex bufferedLock_;
    mutable std::condition_variable bufferedAdded_;
    std::deque<Context> bufferedImageContextArray;
    mutable std::mutex freeLock_;
    mutable std::condition_variable freeAdded_;
    std::deque<Context> freeImageContextArray;
};

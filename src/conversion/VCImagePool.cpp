/*
 * Circulates shared picture contexts through two first-in, first-out lists. A drawer takes a free
 * context, fills it and appends it to the buffered list; the encoder takes it from there and hands
 * it back to the free list. Taking does not wait for a context and gives null on an empty list, so
 * callers pair it with the wait methods. The pool creates no contexts itself: what circulates is
 * what was appended.
 */
#include "conversion/VCImagePool.h"

#include <chrono>

VCImagePool::Context VCImagePool::takeFreeImageContext()
{
    std::lock_guard<std::mutex> lock(freeLock_);
    if (freeImageContextArray.empty())
        return nullptr;
    Context context = freeImageContextArray.front();
    freeImageContextArray.pop_front();
    return context;
}

VCImagePool::Context VCImagePool::getFreeImageContext()
{
    // The lock is already released when the clearing starts, so other threads can use the list
    // meanwhile; the context has left it and cannot be handed out twice.
    Context context = takeFreeImageContext();
    // A reused context still holds an earlier frame; a picture that covers only part of it
    // (or none) must not show that frame through.
    if (context)
        context->clear();
    return context;
}

VCImagePool::Context VCImagePool::getFreeImageContextToCover()
{
    return takeFreeImageContext();
}

void VCImagePool::appendFreeImageContext(const Context &context)
{
    if (!context)
        return;
    {
        std::lock_guard<std::mutex> lock(freeLock_);
        freeImageContextArray.push_back(context);
    }
    // One context can serve one waiter, so one is woken, after the lock is released so that it
    // need not block on it.
    freeAdded_.notify_one();
}

VCImagePool::Context VCImagePool::getBufferedImageContext()
{
    std::lock_guard<std::mutex> lock(bufferedLock_);
    if (bufferedImageContextArray.empty())
        return nullptr;
    Context context = bufferedImageContextArray.front();
    bufferedImageContextArray.pop_front();
    return context;
}

void VCImagePool::appendBufferedImageContext(const Context &context)
{
    if (!context)
        return;
    {
        std::lock_guard<std::mutex> lock(bufferedLock_);
        bufferedImageContextArray.push_back(context);
    }
    bufferedAdded_.notify_one();
}

bool VCImagePool::waitForFreeImageContext(double seconds) const
{
    std::unique_lock<std::mutex> lock(freeLock_);
    // The condition is tested before sleeping and after each wake-up, so a filled list returns at
    // once and a spurious wake-up does not count. The lock is gone on return: another thread may
    // take the context first, and the caller must still expect null.
    return freeAdded_.wait_for(lock, std::chrono::duration<double>(seconds),
                               [this] { return !freeImageContextArray.empty(); });
}

bool VCImagePool::waitForBufferedImageContext(double seconds) const
{
    std::unique_lock<std::mutex> lock(bufferedLock_);
    return bufferedAdded_.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [this] { return !bufferedImageContextArray.empty(); });
}

void VCImagePool::clearPool()
{
    {
        // The locks are taken one after the other, not together, so no lock order arises. Contexts
        // in use elsewhere are untouched and can still be appended afterwards.
        std::lock_guard<std::mutex> lock(bufferedLock_);
        bufferedImageContextArray.clear();
    }
    std::lock_guard<std::mutex> lock(freeLock_);
    freeImageContextArray.clear();
}

int VCImagePool::freeCount() const
{
    std::lock_guard<std::mutex> lock(freeLock_);
    // A snapshot: the number may be outdated as soon as the lock is released.
    return int(freeImageContextArray.size());
}

int VCImagePool::bufferedCount() const
{
    std::lock_guard<std::mutex> lock(bufferedLock_);
    return int(bufferedImageContextArray.size());
}

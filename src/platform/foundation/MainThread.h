// Running work on the main (GUI) thread.
#pragma once

#include <functional>

namespace kv {

// True on the thread that owns the application object (always true while there is none).
bool isMainThread();

// Runs the work on the main thread. With wait true the caller blocks until it has run; on the
// main thread itself it then runs directly (never blocks on itself). With wait false the work
// is queued to the main loop and the call returns at once (also on the main thread).
// Without an application object the work runs at once on the calling thread.
// An exception escaping the work is caught and logged.
void runOnMainThread(std::function<void()> work, bool wait);

inline void performOnMainThreadAndWait(std::function<void()> work) { runOnMainThread(std::move(work), true); }
inline void performOnMainThread(std::function<void()> work) { runOnMainThread(std::move(work), false); }

} // namespace kv

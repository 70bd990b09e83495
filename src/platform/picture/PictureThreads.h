// Threads of the picture layer: one process-wide pool that runs per-pixel loops over rows.
#pragma once

#include <functional>

namespace kv {

// Number of threads picture evaluation uses; 0 (the default) means all cores. A benchmark
// sets 1 to measure one core. Takes effect for the next render.
void setPictureThreadCount(int count);
int pictureThreadCount();

// Runs body(begin, end) over [0, count) split into chunks of at least `grain` items, on up to
// pictureThreadCount() threads, and returns when all are done. Calls made from inside a body
// run inline (no nested parallelism, no deadlock). The body must not throw.
void parallelFor(int count, int grain, const std::function<void(int begin, int end)> &body);

} // namespace kv

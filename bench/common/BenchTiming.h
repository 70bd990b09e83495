// Timing and input helpers shared by the benchmark programs (header only: bench/common has no
// main.cpp, so it builds no program of its own; include it by relative path).
#pragma once

#include <QImage>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

// CPU milliseconds used so far by the calling thread. Thread CPU time measures one core's work
// and is not inflated when the machine is busy with other programs.
inline double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU milliseconds used so far by the whole process: counts work that a call hands to other
// threads (Qt's smooth scaling, for one, spreads large pictures over its thread pool).
inline double processCpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Median CPU milliseconds (of `clock`, the calling thread's by default) over `runs` calls after
// one warm-up call.
inline double medianMs(int runs, const std::function<void()> &body, double (*clock)() = cpuNow)
{
    body();
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const double a = clock();
        body();
        t.push_back(clock() - a);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// A photo-like RGBA picture (smooth gradients with some fine detail); `seed` varies it.
inline QImage photo(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = uchar(128 + 100 * std::sin(x * 0.01 + seed) + ((x ^ y) & 15));
            p[1] = uchar(128 + 100 * std::cos(y * 0.013 + seed));
            p[2] = uchar((x * y + seed * 40) >> 9);
            p[3] = 255;
        }
    }
    return img;
}

} // namespace bench

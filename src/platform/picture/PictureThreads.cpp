/*
 * Splits a range of items into chunks that the calling thread and pool workers claim from a shared
 * counter. parallelFor() sizes the chunks and describes them in a Job, and Pool::run() queues it
 * and wakes workers. The caller runs chunks itself until none is left, then waits for those still
 * running elsewhere. A thread-local flag makes nested calls run inline. The pool's mutex guards
 * the queue and the worker list, the job's mutex only the wait for completion.
 */
#include "platform/picture/PictureThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {

namespace {

// One parallelFor call: chunks taken by an atomic counter by the caller and by helpers.
struct Job {
    // Points at the caller's function, which is sure to live only until parallelFor() returns. A
    // helper arriving late draws an index past the last chunk and leaves without using it.
    const std::function<void(int, int)> *body = nullptr;
    int count = 0;
    int chunk = 1;
    int chunks = 0;
    int maxHelpers = 0;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<int> helpers{0};
    std::mutex mutex;
    std::condition_variable finished;

    // Runs chunks until none is left; returns the number run.
    void work()
    {
        int ran = 0;
        for (;;) {
            const int c = next.fetch_add(1);
            if (c >= chunks)
                break;
            const int begin = c * chunk;
            const int end = std::min(count, begin + chunk);
            (*body)(begin, end);
            ++ran;
        }
        // Only the thread whose addition brings the total to chunks notifies. Taking the mutex
        // first keeps the notification from falling between the waiter's check of done and its
        // sleep.
        if (ran > 0 && done.fetch_add(ran) + ran == chunks) {
            std::lock_guard<std::mutex> lock(mutex);
            finished.notify_all();
        }
    }
};

thread_local bool t_insideBody = false;

class Pool {
public:
    static Pool &instance()
    {
        static Pool *pool = new Pool();  // never destroyed: workers may outlive static teardown
        return *pool;
    }

    int cores() const { return cores_; }

    void run(const std::shared_ptr<Job> &job, int helpersWanted)
    {
        ensureWorkers(helpersWanted);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(job);
        }
        if (helpersWanted == 1)
            wake_.notify_one();
        else
            wake_.notify_all();
        t_insideBody = true;
        job->work();
        t_insideBody = false;
        {
            std::unique_lock<std::mutex> lock(job->mutex);
            job->finished.wait(lock, [&] { return job->done.load() >= job->chunks; });
        }
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
    }

private:
    Pool() : cores_(std::max(1u, std::thread::hardware_concurrency())) {}

    void ensureWorkers(int wanted)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (int(workers_.size()) < wanted) {
            workers_.emplace_back([this] { loop(); });
            workers_.back().detach();
        }
    }

    void loop()
    {
        t_insideBody = true;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            std::shared_ptr<Job> job;
            for (const auto &j : queue_) {
                // Checking and raising helpers both happen under mutex_, so workers cannot exceed
                // a job's limit. An exhausted job may still be queued and is passed over.
                if (j->next.load() < j->chunks && j->helpers.load() < j->maxHelpers) {
                    job = j;
                    break;
                }
            }
            if (!job) {
                // mutex_ is held from the scan to the wait, so a job pushed meanwhile cannot be
                // missed; after a wake-up the queue is scanned again.
                wake_.wait(lock);
                continue;
            }
            job->helpers.fetch_add(1);
            lock.unlock();
            job->work();
            lock.lock();
        }
    }

    const int cores_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::vector<std::thread> workers_;
};

std::atomic<int> g_threadCount{0};

} // namespace

void setPictureThreadCount(int count)
{
    g_threadCount.store(std::max(0, count));
}

int pictureThreadCount()
{
    const int n = g_threadCount.load();
    return n > 0 ? n : Pool::instance().cores();
}

void parallelFor(int count, int grain, const std::function<void(int, int)> &body)
{
    if (count <= 0)
        return;
    grain = std::max(1, grain);
    const int threads = pictureThreadCount();
    if (t_insideBody || threads <= 1 || count <= grain) {
        body(0, count);
        return;
    }
    // About four chunks per thread balances uneven rows without much overhead.
    auto job = std::make_shared<Job>();
    job->body = &body;
    job->count = count;
    // Both divisions round up. With 1080 items, grain 16 and 8 threads, chunk is 1111 / 32 = 34,
    // chunks is 1113 / 34 = 32 and maxHelpers is 7, the caller being the eighth thread.
    job->chunk = std::max(grain, (count + threads * 4 - 1) / (threads * 4));
    job->chunks = (count + job->chunk - 1) / job->chunk;
    job->maxHelpers = std::min(threads - 1, job->chunks - 1);
    if (job->maxHelpers <= 0) {
        body(0, count);
        return;
    }
    Pool::instance().run(job, job->maxHelpers);
}

} // namespace kv

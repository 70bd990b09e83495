#include "conversion/ExtentionPrivate.h"
#include "conversion/OperationThreadQueue.h"
#include "media/CodingBase.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

QStringList &capturedLog()
{
    static QStringList lines;
    return lines;
}

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog().append(message);
}

} // namespace

TEST(OperationThreadQueue, RunsOperationsFromManyThreadsInOrderOneAtATime)
{
    OperationThreadQueue queue;
    constexpr int producers = 4, perProducer = 250;
    std::vector<std::pair<int, int>> ran; // touched only on the frame thread
    std::atomic<int> running{0}, overlaps{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                queue.addOperation([&, p, i] {
                    if (running.fetch_add(1) != 0)
                        ++overlaps;
                    EXPECT_TRUE(queue.isCurrentThread());
                    ran.emplace_back(p, i);
                    running.fetch_sub(1);
                });
        });
    for (auto &t : threads)
        t.join();
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    ASSERT_EQ(ran.size(), size_t(producers * perProducer));
    EXPECT_EQ(overlaps.load(), 0);
    std::vector<int> next(producers, 0);
    for (const auto &[p, i] : ran)
        EXPECT_EQ(i, next[p]++) << "producer " << p;

    // An operation queued after another one has reached the queue runs after it.
    std::vector<int> order;
    std::atomic<bool> firstQueued{false};
    std::thread a([&] {
        queue.addOperation([&] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); order.push_back(1); });
        firstQueued = true;
    });
    std::thread b([&] {
        while (!firstQueued)
            std::this_thread::yield();
        queue.addOperation([&] { order.push_back(2); });
    });
    a.join();
    b.join();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(OperationThreadQueue, WaitCoversQueuedWorkAndIsRefusedOnTheFrameThread)
{
    OperationThreadQueue queue;
    std::atomic<int> done{0};
    for (int i = 0; i < 10; ++i)
        queue.addOperationWithBlock([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            ++done;
        });
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_EQ(done.load(), 10);
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished()); // empty queue: returns at once

    std::atomic<int> refused{-1};
    queue.addOperation([&] { refused = queue.waitUntilAllOperationsAreFinished() ? 0 : 1; });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(refused.load(), 1);

    // An exception inside an operation is logged; later operations still run.
    std::atomic<bool> after{false};
    queue.addOperation([] { throw std::runtime_error("render failed"); });
    queue.addOperation([] { throw 7; });
    queue.addOperation([&] { after = true; });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(after.load());
}

// Queued operations cannot be withdrawn: cancelling leaves every one of them to run.
TEST(OperationThreadQueue, CancelLeavesQueuedOperationsInPlace)
{
    OperationThreadQueue queue;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    queue.addOperation([released, &ran] {
        released.wait();
        ++ran;
    });
    for (int i = 0; i < 5; ++i)
        queue.addOperation([&ran] { ++ran; });
    queue.cancelAllOperations();
    release.set_value();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 6);
}

// A queue destroyed by one of its own operations ends its thread by itself, after running
// what was queued behind that operation.
TEST(OperationThreadQueue, DestroyedFromItsOwnOperation)
{
    auto *queue = new OperationThreadQueue();
    std::promise<void> after, bothQueued;
    std::future<void> afterRan = after.get_future();
    std::shared_future<void> queued = bothQueued.get_future().share();
    // The deleting operation waits until the second one is queued: the caller must not touch
    // the queue once it may be gone.
    queue->addOperation([queue, queued] { queued.wait(); delete queue; });
    queue->addOperation([&after] { after.set_value(); });
    bothQueued.set_value();
    EXPECT_EQ(afterRan.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(OperationThreadQueue, SharedQueuesAreMadeOnce)
{
    std::vector<OperationThreadQueue *> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = OperationThreadQueue::share(); });
    for (auto &t : threads)
        t.join();
    for (auto *q : seen)
        EXPECT_EQ(q, OperationThreadQueue::share());
    OperationThreadQueue *share = OperationThreadQueue::share(), *share2 = OperationThreadQueue::share2(),
                         *frames = OperationThreadQueue::currentFrameImageQueue();
    EXPECT_EQ(frames, OperationThreadQueue::currentFrameImageQueue());
    const std::vector<OperationThreadQueue *> queues{share, share2, frames};
    for (size_t i = 0; i < queues.size(); ++i) {
        // Each queue's operations run on the thread it reports, which is not the caller's.
        std::promise<QThread *> ranOn;
        queues[i]->addOperation([&ranOn] { ranOn.set_value(QThread::currentThread()); });
        EXPECT_EQ(ranOn.get_future().get(), queues[i]->thread()) << i;
        EXPECT_NE(queues[i]->thread(), QThread::currentThread()) << i;
        for (size_t j = i + 1; j < queues.size(); ++j) {
            EXPECT_NE(queues[i], queues[j]);
            EXPECT_NE(queues[i]->thread(), queues[j]->thread());
        }
    }
}

TEST(TryBlock, LogsAStandardExceptionAndCarriesOn)
{
    capturedLog().clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    int catches = 0;
    qsizetype logLinesAtCatch = -1;
    const bool completed = tryBlock(
        describeObject("CodingBase", reinterpret_cast<const void *>(0x10)), [] { throw std::runtime_error("disk full"); },
        [&] {
            ++catches;
            logLinesAtCatch = capturedLog().size();
        });
    const bool clean = tryBlock(QStringLiteral("<x>"), [] {});
    qInstallMessageHandler(previous);

    EXPECT_FALSE(completed);
    EXPECT_TRUE(clean);
    EXPECT_EQ(catches, 1);
    EXPECT_EQ(logLinesAtCatch, 0); // the catch block runs before the log line
    ASSERT_EQ(capturedLog().size(), 1);
    EXPECT_TRUE(capturedLog()[0].startsWith(QStringLiteral("tryBlock <CodingBase: 0x10> disk full ("))) << capturedLog()[0].toStdString();

    // Anything that is not a standard exception passes on.
    EXPECT_THROW(tryBlock(QStringLiteral("<x>"), [] { throw 42; }), int);
    // The application installs the guard the archiving base uses.
    EXPECT_TRUE(CodingBase::hasExceptionGuard());
}

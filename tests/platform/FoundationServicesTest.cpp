/*
 * Checks two services by use: a center that hands posted notifications to registered callbacks,
 * and a call that runs work on the main thread. The notification tests collect what the callbacks
 * did and check it after each post or after all threads finish. The thread test keeps the main
 * thread processing Qt events, since work handed over by another thread runs from that loop.
 */
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(NotificationCenter, DeliversByNameAndSenderAndSurvivesRemovalDuringDelivery)
{
    kv::NotificationCenter center;
    int sender = 0, otherSender = 0;
    QStringList calls;
    kv::NotificationCenter::ObserverId second = 0;
    const void *ownerA = &calls;
    // The first observer removes the second during the same delivery, and itself.
    kv::NotificationCenter::ObserverId first = 0;
    // The lambda captures both ids by reference because neither is known yet: they are filled in
    // when the addObserver calls return, before the first post reads them.
    first = center.addObserver(ownerA, QStringLiteral("Saved"), &sender, [&](const kv::Notification &n) {
        calls << QStringLiteral("first:") + n.userInfo.value(QStringLiteral("NewProjectPath")).toString();
        center.removeObserver(second);
        center.removeObserver(first);
    });
    second = center.addObserver(nullptr, QStringLiteral("Saved"), nullptr, [&](const kv::Notification &) { calls << QStringLiteral("second"); });
    // An empty name and a null sender leave this observer unfiltered, so it logs each "Saved" post
    // until its owner is removed.
    center.addObserver(ownerA, QString(), nullptr, [&](const kv::Notification &n) { calls << QStringLiteral("any:") + n.name; });

    center.postNotification(QStringLiteral("Saved"), &otherSender, {}); // first filters by sender
    EXPECT_EQ(calls, (QStringList{QStringLiteral("second"), QStringLiteral("any:Saved")}));
    calls.clear();
    // The second observer is still registered when this post begins, yet it must stay silent: its
    // removal takes effect within the running delivery.
    center.postNotification(QStringLiteral("Saved"), &sender, {{QStringLiteral("NewProjectPath"), QStringLiteral("/p")}});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first:/p"), QStringLiteral("any:Saved")}));
    calls.clear();
    center.postNotification(QStringLiteral("Saved"), &sender);
    EXPECT_EQ(calls, QStringList{QStringLiteral("any:Saved")});
    calls.clear();
    center.removeObserver(ownerA);
    center.postNotification(QStringLiteral("Other"));
    EXPECT_TRUE(calls.isEmpty());
}

TEST(NotificationCenter, RegistrationFromManyThreadsWhilePosting)
{
    kv::NotificationCenter center;
    std::atomic<int> delivered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const auto id = center.addObserver(nullptr, QStringLiteral("N"), nullptr, [&](const kv::Notification &) { ++delivered; });
                center.postNotification(QStringLiteral("N"));
                center.removeObserver(id);
            }
        });
    for (auto &t : threads)
        t.join();
    // Each post finds at least the poster's own observer, so 4 threads * 200 posts = 800 is the
    // minimum. Posts may also reach other threads' observers, which raises the count.
    EXPECT_GE(delivered.load(), 800);
}

TEST(MainThread, RunsOnTheMainThreadWaitingOrNot)
{
    ASSERT_TRUE(kv::isMainThread());
    // Waiting on the main thread itself runs at once (no deadlock).
    bool ran = false;
    kv::runOnMainThread([&] { ran = true; }, true);
    EXPECT_TRUE(ran);

    // From another thread: waiting blocks until the main loop ran it; not waiting queues it.
    std::atomic<bool> waitedOnMain{false}, queuedOnMain{false}, workerDone{false};
    std::thread worker([&] {
        EXPECT_FALSE(kv::isMainThread());
        kv::runOnMainThread([&] { queuedOnMain = kv::isMainThread(); }, false);
        kv::runOnMainThread([&] { waitedOnMain = kv::isMainThread(); }, true);
        EXPECT_TRUE(waitedOnMain.load());
        workerDone = true;
    });
    // Joining straight away would deadlock: the worker blocks in its waiting call until this
    // thread processes events.
    while (!workerDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(queuedOnMain.load());

    // An exception escaping the work is caught.
    kv::runOnMainThread([] { throw std::runtime_error("boom"); }, true);
}

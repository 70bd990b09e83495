#include "platform/foundation/MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QtDebug>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace kv {
namespace {

void runGuarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        qWarning().noquote() << "runOnMainThread: the work raised" << e.what();
    } catch (...) {
        qWarning().noquote() << "runOnMainThread: the work raised an exception";
    }
}

// Qt's event queue carries a handover to the main thread, but its internal locks are invisible
// to race checkers (ThreadSanitizer). The sender locks this mutex after filling the handover and
// its event, the receiver before reading them, so that ordering is one every checker sees.
std::mutex &publishMutex()
{
    static std::mutex mutex;
    return mutex;
}

void publish()
{
    std::lock_guard<std::mutex> lock(publishMutex());
}

// One piece of work on its way to the main thread; a caller that waits sleeps on `finished`.
struct Handover {
    std::mutex mutex;
    std::condition_variable finished;
    std::function<void()> work;
    bool done = false;

    // Runs the work once; a handover dropped unrun (the event loop went away) is just done.
    void run(bool execute)
    {
        std::function<void()> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (done)
                return;
            taken = std::move(work);
            work = nullptr;
        }
        if (execute)
            runGuarded(taken);
        taken = nullptr; // what the work holds goes on the main thread, before the caller resumes
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        finished.notify_all();
    }
};

QEvent::Type handoverEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

class HandoverEvent : public QEvent
{
public:
    explicit HandoverEvent(std::shared_ptr<Handover> handover)
        : QEvent(handoverEventType()), handover_(std::move(handover))
    {
    }
    ~HandoverEvent() override
    {
        publish(); // may run on any thread when Qt drops the event
        if (handover_)
            handover_->run(false); // never delivered: release a waiting caller
    }
    void deliver()
    {
        std::shared_ptr<Handover> handover = std::move(handover_);
        handover->run(true);
    }

private:
    std::shared_ptr<Handover> handover_;
};

// Receives the handovers on the main thread; made once and kept for the life of the process.
class MainThreadRunner : public QObject
{
public:
    bool event(QEvent *event) override
    {
        publish(); // before the event itself is read
        if (event->type() != handoverEventType())
            return QObject::event(event);
        static_cast<HandoverEvent *>(event)->deliver();
        return true;
    }
};

MainThreadRunner *runner(QCoreApplication *app)
{
    static MainThreadRunner *instance = [app] {
        auto *made = new MainThreadRunner;
        if (made->thread() != app->thread())
            made->moveToThread(app->thread());
        return made;
    }();
    return instance;
}

} // namespace

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return true;
    return QThread::currentThread() == app->thread();
}

void runOnMainThread(std::function<void()> work, bool wait)
{
    if (!work)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        runGuarded(work);
        return;
    }
    const bool onMain = QThread::currentThread() == app->thread();
    if (wait && onMain) {
        runGuarded(work); // never block on ourselves
        return;
    }
    MainThreadRunner *target = runner(app);
    auto handover = std::make_shared<Handover>();
    handover->work = std::move(work);
    auto *event = new HandoverEvent(handover);
    publish();
    QCoreApplication::postEvent(target, event);
    if (!wait)
        return;
    std::unique_lock<std::mutex> lock(handover->mutex);
    handover->finished.wait(lock, [&] { return handover->done; });
}

} // namespace kv

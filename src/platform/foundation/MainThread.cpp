#include "platform/foundation/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtDebug>

#include <exception>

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
    QMetaObject::invokeMethod(
        app, [work = std::move(work)] { runGuarded(work); }, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

} // namespace kv

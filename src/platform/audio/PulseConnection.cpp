/*
 * Makes one connection to the sound server and offers bounded waits on it. A libpulse thread runs
 * the main loop, while the calling thread holds that loop's lock, sleeps in waitUntil() and is
 * woken when a call-back signals. connect() hands out a connection only once its context is ready,
 * and the destructor undoes whichever set-up steps had been completed.
 */
#include "platform/audio/PulseConnection.h"

#include <pulse/rtclock.h>

namespace kv {

namespace {

// Lives on the stack of waitUntil(), so the timer event that points to it must be freed before
// that function returns.
struct TimeoutState {
    bool fired = false;
    pa_threaded_mainloop *loop = nullptr;
};

void onTimeout(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *state = static_cast<TimeoutState *>(userdata);
    state->fired = true;
    pa_threaded_mainloop_signal(state->loop, 0);
}

void onContextState(pa_context *, void *userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(userdata), 0);
}

} // namespace

// A null loop_ records that no lock was taken, so the destructor unlocks exactly what was locked
// here. A null argument is accepted too, which ~PulseConnection() uses when the loop never
// started.
PulseConnection::Lock::Lock(pa_threaded_mainloop *loop)
    : loop_(loop && !pa_threaded_mainloop_in_thread(loop) ? loop : nullptr)
{
    if (loop_)
        pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock()
{
    if (loop_)
        pa_threaded_mainloop_unlock(loop_);
}

std::shared_ptr<PulseConnection> PulseConnection::connect(const QString &appName, int timeoutMs, QString *error)
{
    std::shared_ptr<PulseConnection> c(new PulseConnection);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return std::shared_ptr<PulseConnection>();
    };
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_)
        return fail(QStringLiteral("cannot create the sound main loop"));
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), appName.toUtf8().constData());
    if (!c->context_)
        return fail(QStringLiteral("cannot create a sound server context"));
    pa_context_set_state_callback(c->context_, onContextState, c->loop_);
    if (pa_threaded_mainloop_start(c->loop_) < 0)
        return fail(QStringLiteral("cannot start the sound main loop"));
    c->started_ = true;

    // Declared after c, so a failed return unlocks before c is destroyed. The destructor of c
    // stops the loop, which must not be done with the lock held.
    Lock lock(c->loop_);
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(QString::fromUtf8(pa_strerror(pa_context_errno(c->context_))));
    pa_context *ctx = c->context_;
    // A failed or terminated context ends the wait as well, so a refused connection is reported at
    // once and not after the full timeout.
    const bool settled = c->waitUntil(
        [ctx] {
            const pa_context_state_t s = pa_context_get_state(ctx);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        timeoutMs);
    if (!settled)
        return fail(QStringLiteral("the sound server did not answer within %1 ms").arg(timeoutMs));
    if (pa_context_get_state(ctx) != PA_CONTEXT_READY)
        return fail(QString::fromUtf8(pa_strerror(pa_context_errno(ctx))));
    return c;
}

PulseConnection::~PulseConnection()
{
    if (context_) {
        {
            // Until the loop's thread runs there is nothing to lock against. The inner scope
            // releases the lock before the stop below, which waits for that thread to end.
            Lock lock(started_ ? loop_ : nullptr);
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    if (loop_) {
        if (started_)
            pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

bool PulseConnection::isConnected()
{
    Lock lock(loop_);
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    TimeoutState state;
    state.loop = loop_;
    // A timeout of 0 or less counts as 1 ms; 3000 ms becomes 3,000,000 microseconds from now.
    pa_time_event *event
        = pa_context_rttime_new(context_, pa_rtclock_now() + pa_usec_t(qMax(timeoutMs, 1)) * 1000, onTimeout, &state);
    if (!event)
        return done();
    // Any signal on this loop wakes the wait, so both conditions are tested again after each one.
    while (!done() && !state.fired)
        pa_threaded_mainloop_wait(loop_);
    pa_threaded_mainloop_get_api(loop_)->time_free(event);
    return done();
}

bool PulseConnection::waitForOperation(pa_operation *operation, int timeoutMs)
{
    if (!operation)
        return false;
    const bool finished = waitUntil(
        [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, timeoutMs);
    if (!finished)
        pa_operation_cancel(operation);
    // An operation also leaves the running state when it is cancelled, so the end of the wait
    // alone does not mean success.
    const bool ok = finished && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return ok;
}

} // namespace kv

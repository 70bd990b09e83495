// One connection to the sound server over libpulse's threaded main loop (internal to the platform).
#pragma once

#include <pulse/pulseaudio.h>

#include <QString>

#include <functional>
#include <memory>

namespace kv {

class PulseConnection {
public:
    // Connects without spawning a server; null (and `error` set) on failure or after `timeoutMs`.
    static std::shared_ptr<PulseConnection> connect(const QString &appName, int timeoutMs, QString *error);
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    pa_threaded_mainloop *mainloop() const { return loop_; }
    pa_context *context() const { return context_; }
    bool isConnected();

    // Holds the main loop's lock; does nothing on the main loop's own thread (call-backs already
    // hold it there).
    class Lock {
    public:
        explicit Lock(pa_threaded_mainloop *loop);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *loop_;
    };

    // With the lock held, from another thread: waits until `done` answers true or the timeout
    // passes; returns `done()`.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);
    // With the lock held: waits for an operation to end, cancels it on timeout, releases it.
    bool waitForOperation(pa_operation *operation, int timeoutMs);
    // Wakes a waiter (from a call-back).
    void signal() { pa_threaded_mainloop_signal(loop_, 0); }

private:
    PulseConnection() = default;

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    bool started_ = false;
};

} // namespace kv

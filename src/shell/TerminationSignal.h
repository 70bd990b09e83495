// Turns SIGTERM, SIGINT and SIGHUP into a call on the main thread. The signal handler only
// writes one byte into a pipe (the self-pipe); a socket notifier on the main thread reads it
// and runs the handler there, so no work ever runs inside the signal handler.
#pragma once

#include <functional>

class TerminationSignal
{
public:
    TerminationSignal() = delete;
    // Installs the signal handlers once (later calls only replace the handler); main thread,
    // after the application object exists. False when the pipe cannot be made.
    static bool install(std::function<void()> onSignal);
};

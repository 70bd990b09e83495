/*
 * Keeps one process-wide socket pair and one stored function: the signal handler writes to end 0,
 * and a notifier on end 1 calls the function from the event loop. The signal actions are set last,
 * once the pair and its reader exist.
 */
#include "shell/TerminationSignal.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
std::function<void()> *g_onSignal = nullptr;

void writeSignalByte(int)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already holds a pending wake-up.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
    errno = saved;
}

} // namespace

bool TerminationSignal::install(std::function<void()> onSignal)
{
    if (!g_onSignal)
        g_onSignal = new std::function<void()>; // lives as long as the process
    *g_onSignal = std::move(onSignal);
    if (g_signalPipe[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
        qWarning() << "cannot watch termination signals:" << strerror(errno);
        return false;
    }
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        // Empties the socket, so signals that piled up lead to one call. The end is non-blocking,
        // which lets the loop finish.
        while (::read(g_signalPipe[1], buffer, sizeof buffer) > 0) {
        }
        if (g_onSignal && *g_onSignal)
            (*g_onSignal)();
    });
    struct sigaction action = {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

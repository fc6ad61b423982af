#include "AppStopSignals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
constexpr int kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// Lock-free, so the handler may store it.
std::atomic<int> g_pending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free store");
std::atomic<bool> g_endAtOnce{false};

struct sigaction g_previous[kStopSignalCount];
struct sigaction g_previousPipe;
bool g_installed = false;

void OnStopSignal(int signal)
{
    if (g_endAtOnce.load(std::memory_order_acquire)) {
        static const char kLine[] = "Stopped while waiting for the asset database.\n";
        const ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
        (void)ignored;
        ::_exit(1);
    }
    g_pending.store(signal, std::memory_order_release);
}

} // namespace

void AppInstallStopSignals()
{
    if (g_installed)
        return;
    // A log line to a standard error whose reader has gone must not end the
    // program (and its clean shutdown) by SIGPIPE: the write just fails.
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &g_previousPipe);
    for (int i = 0; i < kStopSignalCount; ++i) {
        struct sigaction action
        {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // A blocking call the signal interrupts goes on; a second signal
        // finds the default action again.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        sigaction(kStopSignals[i], &action, &g_previous[i]);
    }
    g_installed = true;
}

void AppRemoveStopSignals()
{
    if (!g_installed)
        return;
    for (int i = 0; i < kStopSignalCount; ++i)
        sigaction(kStopSignals[i], &g_previous[i], nullptr);
    sigaction(SIGPIPE, &g_previousPipe, nullptr);
    g_installed = false;
    g_pending.store(0);
    g_endAtOnce.store(false);
}

void AppSetStopSignalEndsAtOnce(bool atOnce)
{
    g_endAtOnce.store(atOnce, std::memory_order_release);
}

bool AppIsStopSignalPending()
{
    return g_pending.load(std::memory_order_acquire) != 0;
}

int AppTakeStopSignal()
{
    if (g_pending.load(std::memory_order_acquire) == 0)
        return 0;
    return g_pending.exchange(0, std::memory_order_acq_rel);
}

const char* AppStopSignalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a stop signal";
    }
}

#include "compat/os/TerminationSignals.h"

#include <atomic>
#include <csignal>

namespace Fm3
{

namespace
{

// Set from whichever thread takes the signal, read by the main thread.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

struct sigaction previousInterrupt;
struct sigaction previousTerminate;
int installs = 0;

void OnTerminationSignal(int)
{
    requested.store(1);
}

} // namespace

void InstallTerminationSignals()
{
    if (installs++ > 0)
        return;
    requested.store(0);
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

void RemoveTerminationSignals()
{
    if (installs == 0 || --installs > 0)
        return;
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    requested.store(0);
}

bool IsTerminationRequested()
{
    return requested.load() != 0;
}

} // namespace Fm3

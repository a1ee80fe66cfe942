#include "compat/os/TerminationSignals.h"

#include <csignal>

namespace Fm3
{

namespace
{

volatile std::sig_atomic_t requested = 0;

struct sigaction previousInterrupt;
struct sigaction previousTerminate;
bool installed = false;

void OnTerminationSignal(int)
{
    requested = 1;
}

} // namespace

void InstallTerminationSignals()
{
    requested = 0;
    if (installed)
        return;
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
    installed = true;
}

void RemoveTerminationSignals()
{
    if (!installed)
        return;
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    installed = false;
}

bool IsTerminationRequested()
{
    return requested != 0;
}

} // namespace Fm3

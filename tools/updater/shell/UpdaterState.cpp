/*
 * Keeps the updater's single state object, built on first use, and the wait that a replaceable
 * sleep function can take over.
 */
#include "tools/updater/shell/UpdaterState.h"

#include "engine/runtime/startup/CommandLine.h"

#include <chrono>
#include <thread>

namespace Fm3
{

UpdaterState& Updater()
{
    static UpdaterState state;
    return state;
}

void UpdaterSleep(int milliseconds)
{
    if (Updater().sleep)
        Updater().sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Fm3

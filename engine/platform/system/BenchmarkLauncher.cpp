#include "engine/platform/system/BenchmarkLauncher.h"

#include "compat/os/ProcessInfo.h"
#include "engine/foundation/core/String.h"
#include "engine/runtime/startup/Watchdog.h"

#include <cstdio>

namespace Fm3
{

BenchmarkLauncher::BenchmarkLauncher(Watchdog* watchdog) : mpWatchdog(watchdog) {}

void BenchmarkLauncher::Start(int fps)
{
    if (!mpWatchdog)
        return;
    char arguments[128];
    std::snprintf(arguments, sizeof arguments, "-initialmode benchmarkmode -skiplauncher 1 -multistart 1 -fps %i",
                  fps);
    // The test run is this very program.
    mpWatchdog->Execute(String("benchmark"), String(GetProgramPath().c_str()), String(arguments), String());
}

bool BenchmarkLauncher::IsFinished()
{
    bool finished = false;
    int exitCode = 0;
    if (!mpWatchdog || !mpWatchdog->IsProcessFinished(String("benchmark"), finished, exitCode))
        return true;
    return finished;
}

bool BenchmarkLauncher::HasFailed()
{
    bool finished = false;
    int exitCode = 0;
    if (!mpWatchdog || !mpWatchdog->IsProcessFinished(String("benchmark"), finished, exitCode))
        return true;
    return exitCode != 0;
}

void BenchmarkLauncher::Cancel() {}

} // namespace Fm3

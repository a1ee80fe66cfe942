/*
 * Runs the performance test as a second process, reached only through the watchdog under the fixed
 * name "benchmark". Start launches it, then IsFinished and HasFailed ask for its state by that
 * same name, so the three must agree on it. No state is kept here besides the watchdog pointer,
 * which is not owned and may be null.
 */
#include "engine/platform/system/BenchmarkLauncher.h"

#include "compat/os/ProcessInfo.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/log/Log.h"
#include "engine/runtime/startup/Watchdog.h"

#include <cstdio>

namespace Fm3
{

BenchmarkLauncher::BenchmarkLauncher(Watchdog* watchdog) : mpWatchdog(watchdog) {}

bool BenchmarkLauncher::Start(int fps)
{
    if (!mpWatchdog)
        return false;
    char arguments[128];
    std::snprintf(arguments, sizeof arguments, "-initialmode benchmarkmode -skiplauncher 1 -multistart 1 -fps %i",
                  fps);
    // The test run is this very program.
    if (mpWatchdog->Execute(String("benchmark"), String(GetProgramPath().c_str()), String(arguments), String()))
        return true;
    Log::Error("BenchmarkLauncher: the updater did not start the test run");
    return false;
}

bool BenchmarkLauncher::IsFinished()
{
    bool finished = false;
    int exitCode = 0;
    // A run that cannot be asked about counts as finished, so a caller waiting for the end does
    // not wait for ever; HasFailed then reports the failure.
    if (!mpWatchdog || !mpWatchdog->IsProcessFinished(String("benchmark"), finished, exitCode))
        return true;
    return finished;
}

bool BenchmarkLauncher::HasFailed()
{
    bool finished = false;
    int exitCode = 0;
    if (!mpWatchdog || !mpWatchdog->IsProcessFinished(String("benchmark"), finished, exitCode))
    {
        Log::Error("BenchmarkLauncher: the updater cannot tell how the test run ended");
        return true;
    }
    // The finished flag is not consulted, so the exit code speaks for the run's end only once
    // IsFinished has returned true.
    if (exitCode != 0)
        Log::Error("BenchmarkLauncher: the test run ended with exit code %d", exitCode);
    return exitCode != 0;
}

void BenchmarkLauncher::Cancel() {}

} // namespace Fm3

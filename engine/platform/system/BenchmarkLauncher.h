#pragma once

namespace Fm3
{

class Watchdog;

// Starts the performance test of the start-up window: a second instance of
// the game in the benchmark mode, run by the updater through the watchdog,
// which writes the settings it found into the system configuration.
class BenchmarkLauncher
{
public:
    explicit BenchmarkLauncher(Watchdog* watchdog);
    virtual ~BenchmarkLauncher() = default;

    // Has the updater start "benchmark": this program in the benchmark mode
    // at the frame rate to reach. False when the updater could not be asked
    // or did not start it.
    virtual bool Start(int fps);
    // True once it has ended, and when it cannot be asked.
    virtual bool IsFinished();
    // True when it cannot be asked or did not end with 0.
    virtual bool HasFailed();
    // Nothing: the test runs to its end.
    virtual void Cancel();

private:
    Watchdog* mpWatchdog;
};

} // namespace Fm3

/*
 * Keeps a single armed fault, made of a step name and a kind. Allocate and FailThreadStart both
 * ask Take, which hands the fault out at most once for each Arm.
 */
#include "compat/os/StartupFaults.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace Fm3
{

namespace
{

std::atomic<bool> armed{false};
// Guards armedStep and armedKind; armed is also written only while it is held.
std::mutex faultLock;
std::string armedStep;
StartupFaults::Kind armedKind = StartupFaults::Allocation;

// Takes the armed fault when it is the step's of that kind.
bool Take(const char* step, StartupFaults::Kind kind)
{
    if (!armed.load(std::memory_order_acquire) || !step)
        return false;
    std::lock_guard<std::mutex> guard(faultLock);
    // The first look was made without the lock, so another thread may have taken or replaced the
    // fault since. A fault for another step or kind stays armed.
    if (!armed.load() || armedKind != kind || armedStep != step)
        return false;
    armed.store(false);
    return true;
}

} // namespace

void StartupFaults::Arm(const char* step, Kind kind)
{
    std::lock_guard<std::mutex> guard(faultLock);
    armedStep = step ? step : "";
    armedKind = kind;
    armed.store(true, std::memory_order_release);
}

void StartupFaults::Disarm()
{
    std::lock_guard<std::mutex> guard(faultLock);
    armed.store(false);
}

void StartupFaults::Allocate(const char* step)
{
    if (Take(step, Allocation))
        throw std::bad_alloc();
}

bool StartupFaults::FailThreadStart(const char* step)
{
    return Take(step, ThreadStart);
}

} // namespace Fm3

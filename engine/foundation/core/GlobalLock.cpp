/*
 * Supplies one process-wide mutex, created on first entry and published through an atomic pointer,
 * so that entering needs no setup.
 */
#include "engine/foundation/core/GlobalLock.h"

#include "engine/foundation/core/Mutex.h"

#include <atomic>

namespace Fm3
{

namespace
{
std::atomic<Mutex*> globalLock{nullptr};

Mutex* GetOrCreateLock()
{
    Mutex* lock = globalLock.load(std::memory_order_acquire);
    if (lock)
        return lock;
    // Two threads entering for the first time at once: one lock wins.
    Mutex* fresh = Mutex::Create();
    // A failed exchange loads the winner into lock; the loser destroys its own mutex and returns
    // the winner's.
    if (globalLock.compare_exchange_strong(lock, fresh, std::memory_order_acq_rel))
        return fresh;
    Mutex::Destroy(fresh);
    return lock;
}
} // namespace

void EnterGlobalLock()
{
    Mutex::Enter(GetOrCreateLock());
}

void LeaveGlobalLock()
{
    Mutex::Leave(globalLock.load(std::memory_order_acquire));
}

void DestroyGlobalLock()
{
    Mutex::Destroy(globalLock.exchange(nullptr, std::memory_order_acq_rel));
}

} // namespace Fm3

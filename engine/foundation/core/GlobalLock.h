#pragma once

namespace Fm3
{

// The one recursive lock that guards the type and factory registries
// (reference counts are atomic; the live-object registry has a lock of its
// own). Created on first entry; after DestroyGlobalLock the next entry
// creates a new one.
void EnterGlobalLock();
void LeaveGlobalLock();
void DestroyGlobalLock();

// Holds the global lock for the lifetime of the guard.
class GlobalLockGuard
{
public:
    GlobalLockGuard() { EnterGlobalLock(); }
    ~GlobalLockGuard() { LeaveGlobalLock(); }
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
};

} // namespace Fm3

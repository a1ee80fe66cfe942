#pragma once

namespace Fm3
{

// The one recursive lock that guards every reference-count change and the
// object, type and factory registries. Created on first entry; after
// DestroyGlobalLock the next entry creates a new one.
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

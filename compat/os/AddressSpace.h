#pragma once

#include <cstdint>

namespace Fm3
{

// The process's address space under a limit (RLIMIT_AS, as `prlimit --as`
// or `ulimit -v` set it): how much of it is left, and a heap that does not
// spend it on reservations. Without a limit nothing changes.
class AddressSpace
{
public:
    // The limit in bytes; 0 without one.
    static std::uint64_t Limit();
    // The bytes the process maps now; 0 when they cannot be read.
    static std::uint64_t Used();
    // The bytes left below the limit (0 when none are), or UINT64_MAX
    // without a limit.
    static std::uint64_t Left();
    // Under a limit, keeps the heap in few arenas: every thread that
    // allocates would otherwise reserve an arena of its own of 64 MB of
    // address space, and a graphics driver's dozens of threads spend the
    // limit on reservations they hardly use. Call before threads start.
    static void KeepHeapInFewArenas();
};

} // namespace Fm3

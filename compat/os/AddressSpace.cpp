/*
 * Works out how much address space the process can still map, from the soft RLIMIT_AS limit and
 * the current mapping size, and curbs the heap's reservations under such a limit. Nothing is
 * cached, so a changed limit shows on the next call.
 */
#include "compat/os/AddressSpace.h"

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

// Arenas of the heap under a limit: the main thread's and one for the rest.
constexpr int LimitedArenas = 2;

} // namespace

std::uint64_t AddressSpace::Limit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::uint64_t AddressSpace::Used()
{
    std::FILE* file = std::fopen("/proc/self/statm", "re");
    if (!file)
        return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(file, "%llu", &pages) == 1;
    std::fclose(file);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // The first field of statm counts pages: 25600 pages of 4096 bytes give 104857600.
    return read && pageSize > 0 ? pages * static_cast<std::uint64_t>(pageSize) : 0;
}

std::uint64_t AddressSpace::Left()
{
    const std::uint64_t limit = Limit();
    if (limit == 0)
        return UINT64_MAX;
    const std::uint64_t used = Used();
    // Usage at or above the limit gives 0 instead of wrapping around.
    return used < limit ? limit - used : 0;
}

void AddressSpace::KeepHeapInFewArenas()
{
    if (Limit() != 0)
        mallopt(M_ARENA_MAX, LimitedArenas);
}

} // namespace Fm3

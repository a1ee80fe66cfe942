/*
 * Moves a link record's ids to a larger heap block when AddId finds it full, and releases such a
 * block for the destructor.
 */
#include "engine/foundation/stream/StreamLink.h"

#include "engine/foundation/core/SystemCalls.h"

#include <climits>
#include <cstring>

namespace Fm3
{

static_assert(sizeof(StreamLink) == 64, "a link record fills one cache line");

void StreamLink::FreeIds()
{
    SystemCalls::Deallocate(ids);
    ids = local;
}

bool StreamLink::Grow()
{
    if (capacity > INT_MAX / 2)
        return false;
    // A shared record may start below 8: 3 grows to 8, 8 to 16.
    const int grown = capacity < LocalIds ? LocalIds : 2 * capacity;
    auto* fresh = static_cast<std::uint32_t*>(
        SystemCalls::Allocate(static_cast<std::size_t>(grown) * sizeof(std::uint32_t)));
    if (!fresh)
        return false;
    if (count > 0)
        std::memcpy(fresh, ids, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
    // Shared ids are left to their owner.
    if (ids != local && !shared)
        SystemCalls::Deallocate(ids);
    shared = false;
    ids = fresh;
    capacity = grown;
    return true;
}

} // namespace Fm3

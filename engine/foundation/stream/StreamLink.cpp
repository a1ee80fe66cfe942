#include "engine/foundation/stream/StreamLink.h"

#include "engine/foundation/core/SystemCalls.h"

#include <climits>
#include <cstring>

namespace Fm3
{

void StreamLink::FreeIds()
{
    SystemCalls::Deallocate(ids);
    ids = local;
}

bool StreamLink::Grow()
{
    if (capacity > INT_MAX / 2)
        return false;
    const int grown = 2 * capacity;
    auto* fresh = static_cast<std::uint32_t*>(
        SystemCalls::Allocate(static_cast<std::size_t>(grown) * sizeof(std::uint32_t)));
    if (!fresh)
        return false;
    std::memcpy(fresh, ids, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
    if (ids != local)
        SystemCalls::Deallocate(ids);
    ids = fresh;
    capacity = grown;
    return true;
}

} // namespace Fm3

#include "engine/foundation/stream/StreamLink.h"

namespace Fm3
{

std::uint32_t StreamLink::GetNextId()
{
    const int count = ids.GetQuantity();
    if (count == 0)
        return 0;
    const std::uint32_t id = ids[cursor < count ? cursor : count - 1];
    if (cursor < count)
        ++cursor;
    return id;
}

} // namespace Fm3

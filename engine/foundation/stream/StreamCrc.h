#pragma once

#include <cstdint>

namespace Fm3
{

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), table-driven over
// bytes; the ids of the object stream. Start with StreamCrcBegin, feed the
// bytes in any number of pieces, and finish with StreamCrcEnd.
constexpr std::uint32_t StreamCrcBegin()
{
    return 0xFFFFFFFFu;
}
std::uint32_t StreamCrcUpdate(std::uint32_t state, const void* data, int count);
constexpr std::uint32_t StreamCrcEnd(std::uint32_t state)
{
    return ~state;
}

// The whole CRC of one block.
inline std::uint32_t StreamCrc(const void* data, int count)
{
    return StreamCrcEnd(StreamCrcUpdate(StreamCrcBegin(), data, count));
}

} // namespace Fm3

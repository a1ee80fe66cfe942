#include "engine/foundation/stream/StreamCrc.h"

#include <array>

namespace Fm3
{

namespace
{

constexpr std::array<std::uint32_t, 256> MakeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> Table = MakeTable();

} // namespace

std::uint32_t StreamCrcUpdate(std::uint32_t state, const void* data, int count)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < count; ++i)
        state = Table[(state ^ bytes[i]) & 0xFFu] ^ (state >> 8);
    return state;
}

} // namespace Fm3

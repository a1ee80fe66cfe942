#include "engine/foundation/stream/StreamCrc.h"

#include <array>

namespace Fm3
{

namespace
{

// Eight tables: the first is the byte-at-a-time table, table k gives the
// effect of a byte followed by k zero bytes, so that eight bytes are taken
// in one step with the same result as eight single steps.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeTables()
{
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        for (int k = 1; k < 8; ++k)
            tables[k][i] = tables[0][tables[k - 1][i] & 0xFFu] ^ (tables[k - 1][i] >> 8);
    }
    return tables;
}

constexpr std::array<std::array<std::uint32_t, 256>, 8> Tables = MakeTables();
constexpr const std::array<std::uint32_t, 256>& Table = Tables[0];

} // namespace

std::uint32_t StreamCrcUpdate(std::uint32_t state, const void* data, int count)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    int i = 0;
    // The bytes are combined as they stand in memory, whatever the host's
    // byte order.
    for (; i + 8 <= count; i += 8)
    {
        const std::uint32_t low = state ^ (std::uint32_t(bytes[i]) | std::uint32_t(bytes[i + 1]) << 8 |
                                           std::uint32_t(bytes[i + 2]) << 16 | std::uint32_t(bytes[i + 3]) << 24);
        state = Tables[7][low & 0xFFu] ^ Tables[6][(low >> 8) & 0xFFu] ^ Tables[5][(low >> 16) & 0xFFu] ^
                Tables[4][low >> 24] ^ Tables[3][bytes[i + 4]] ^ Tables[2][bytes[i + 5]] ^
                Tables[1][bytes[i + 6]] ^ Tables[0][bytes[i + 7]];
    }
    for (; i < count; ++i)
        state = Table[(state ^ bytes[i]) & 0xFFu] ^ (state >> 8);
    return state;
}

} // namespace Fm3

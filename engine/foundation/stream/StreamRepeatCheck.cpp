#include "engine/foundation/stream/StreamRepeatCheck.h"

#include <cstddef>

namespace Fm3
{

// A table of two bits per place (met once, met again), placed by a hash of
// the value, passes every value once and counts the values whose place is
// met more than once; only those are then compared, through a small table.
bool HasRepeatOrZero(const std::vector<std::uint32_t>& values, std::vector<std::uint32_t>& table,
                     std::vector<std::uint32_t>& places)
{
    const std::size_t count = values.size();
    // About eight places per value, sixteen places to a word.
    unsigned placeBits = 12;
    while ((std::size_t(1) << placeBits) < 8 * count && placeBits < 30)
        ++placeBits;
    places.assign((std::size_t(1) << placeBits) / 16, 0u);
    const auto placeOf = [placeBits](std::uint32_t v) {
        return static_cast<std::size_t>((v * 0x9E3779B1u) >> (32 - placeBits));
    };
    // Values whose place was met before: two when a place is met the second
    // time (the first comer too), one for each time after.
    std::size_t hot = 0;
    for (const std::uint32_t v : values)
    {
        if (v == 0)
            return true;
        const std::size_t place = placeOf(v);
        std::uint32_t& word = places[place / 16];
        const unsigned shift = 2 * static_cast<unsigned>(place % 16);
        const std::uint32_t bits = (word >> shift) & 3u;
        hot += (bits & 1u) + ((bits ^ bits >> 1) & 1u);
        word |= (1u | (bits & 1u) << 1) << shift;
    }
    if (hot == 0)
        return false;
    // The values of such places, into an open-addressed table of its own
    // (at most half full, 0 marking a free slot).
    std::size_t size = 64;
    while (size < 2 * hot)
        size *= 2;
    table.assign(size, 0u);
    const std::size_t mask = size - 1;
    for (const std::uint32_t v : values)
    {
        const std::size_t place = placeOf(v);
        if (((places[place / 16] >> (2 * (place % 16))) & 2u) == 0)
            continue;
        std::size_t i = static_cast<std::size_t>((v * 0x85EBCA6Bu) >> 7) & mask;
        for (; table[i] != 0; i = (i + 1) & mask)
        {
            if (table[i] == v)
                return true;
        }
        table[i] = v;
    }
    return false;
}

} // namespace Fm3

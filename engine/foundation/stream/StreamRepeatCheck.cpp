#include "engine/foundation/stream/StreamRepeatCheck.h"

#include <cstddef>

namespace Fm3
{

// One pass over the values sets a bit per place (placed by a hash of the
// value, about sixteen places per value) and keeps the values that find
// their place taken: a repeated value's later copies are among them. Only
// when there are such values does a second pass count, through a small table
// of them, how often each one is met.
bool HasRepeatOrZero(const std::vector<std::uint32_t>& values, std::vector<std::uint32_t>& lateComers,
                     std::vector<std::uint32_t>& places)
{
    const std::size_t count = values.size();
    unsigned placeBits = 12;
    while ((std::size_t(1) << placeBits) < 16 * count && placeBits < 31)
        ++placeBits;
    places.assign((std::size_t(1) << placeBits) / 32, 0u);
    const unsigned placeShift = 32 - placeBits;
    lateComers.clear();
    for (const std::uint32_t v : values)
    {
        if (v == 0)
            return true;
        const std::uint32_t place = (v * 0x9E3779B1u) >> placeShift;
        std::uint32_t& word = places[place / 32];
        const std::uint32_t bit = 1u << (place % 32);
        if (word & bit)
            lateComers.push_back(v);
        word |= bit;
    }
    if (lateComers.empty())
        return false;
    // The late comers into an open-addressed table of their own (at most
    // half full, value 0 marking a free slot), each slot with the number of
    // times its value is met, behind a filter of a bit per place (about 64
    // places per late comer) that lets most values pass without a probe.
    std::size_t size = 64;
    while (size < 2 * lateComers.size())
        size *= 2;
    const std::size_t mask = size - 1;
    // At most 2^32 filter places, the most a 32-bit hash reaches.
    const std::size_t filterWords = size < (std::size_t(1) << 27) ? size : std::size_t(1) << 27;
    places.assign(filterWords + 2 * size, 0u);
    std::uint32_t* const filter = places.data();
    std::uint32_t* const slots = places.data() + filterWords;
    const unsigned filterShift = 32 - static_cast<unsigned>(__builtin_ctzll(32 * filterWords));
    const auto filterPlace = [filterShift](std::uint32_t v) { return (v * 0x85EBCA6Bu) >> filterShift; };
    const auto slotOf = [mask](std::uint32_t v) { return static_cast<std::size_t>(v * 0xC2B2AE35u >> 7) & mask; };
    for (const std::uint32_t v : lateComers)
    {
        std::size_t i = slotOf(v);
        for (; slots[2 * i] != 0; i = (i + 1) & mask)
        {
            if (slots[2 * i] == v)
                return true;
        }
        slots[2 * i] = v;
        const std::uint32_t place = filterPlace(v);
        filter[place / 32] |= 1u << (place % 32);
    }
    for (const std::uint32_t v : values)
    {
        const std::uint32_t place = filterPlace(v);
        if ((filter[place / 32] & 1u << (place % 32)) == 0)
            continue;
        for (std::size_t i = slotOf(v); slots[2 * i] != 0; i = (i + 1) & mask)
        {
            if (slots[2 * i] == v)
            {
                if (++slots[2 * i + 1] == 2)
                    return true;
                break;
            }
        }
    }
    return false;
}

} // namespace Fm3

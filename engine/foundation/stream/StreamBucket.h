#pragma once

#include <cmath>
#include <cstdint>

namespace Fm3
{

// HashBucket(word, tableSize) for one table size, without a division per
// word: the remainder comes from a multiplication by the divisor's
// reciprocal (exact for every 32-bit word and divisor), the rest is the same
// arithmetic as HashBucket's, so the two always agree.
class StreamBucket
{
public:
    explicit StreamBucket(int tableSize = 1)
        : size(tableSize > 0 ? static_cast<std::uint32_t>(tableSize) : 1u), reciprocal(UINT64_MAX / size + 1)
    {
    }

    int operator()(std::uint32_t word) const
    {
        const std::uint64_t low = reciprocal * word;
        // The top 64 bits of low x size, from the two halves of low.
        const std::uint64_t r = ((low >> 32) * size + ((low & 0xFFFFFFFFu) * size >> 32)) >> 32;
        const double product = static_cast<double>(r) * golden;
        const double fraction = product - static_cast<double>(static_cast<std::uint64_t>(product));
        return static_cast<int>(static_cast<double>(size) * fraction);
    }

    int GetSize() const { return static_cast<int>(size); }

private:
    std::uint32_t size;
    std::uint64_t reciprocal;
    double golden = (std::sqrt(5.0) - 1.0) * 0.5;
};

} // namespace Fm3

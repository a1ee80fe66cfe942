#pragma once

#include "engine/foundation/core/HashTable.h"

#include <cstdint>

namespace Fm3
{

// HashBucket(word, tableSize) for one table size, without a division per
// word: the remainder comes from a multiplication by the divisor's
// reciprocal (exact for every 32-bit word and divisor), the rest is
// HashBucket's own, so the two always agree.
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
        return HashBucketOfRemainder(static_cast<std::uint32_t>(r), static_cast<int>(size));
    }

    int GetSize() const { return static_cast<int>(size); }

private:
    std::uint32_t size;
    std::uint64_t reciprocal;
};

} // namespace Fm3

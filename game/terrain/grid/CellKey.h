#pragma once

#include <cstdint>

namespace Fm3
{

// The key of a square cell of a grid laid over the x/z plane. The tables
// keyed by it hash its first four bytes, the x index. Keys are equal when
// both indices are.
struct CellKey
{
    std::int32_t x;
    std::int32_t z;

    bool operator==(const CellKey& other) const { return x == other.x && z == other.z; }
    bool operator!=(const CellKey& other) const { return !(*this == other); }
};

} // namespace Fm3

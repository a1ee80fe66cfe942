#pragma once

#include <cstdint>

namespace Fm3
{

// The key of an occupancy cell. The z cell comes first: the cell set hashes
// a key's first four bytes. Keys are equal when both cells are.
struct EcoCell
{
    std::int32_t z;
    std::int32_t x;

    bool operator==(const EcoCell& other) const { return z == other.z && x == other.x; }
};

} // namespace Fm3

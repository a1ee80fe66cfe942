#pragma once

#include <cstdint>

namespace Fm3
{

// A multiply-with-carry generator of lag 4 in exact 32/64-bit unsigned
// arithmetic: the same seed gives the same sequence on every machine and in
// both programs.
class RandomGenerator
{
public:
    explicit RandomGenerator(std::uint32_t seed);

    void SetSeed(std::uint32_t seed);
    std::uint32_t NextUInt32();
    // The next output divided by 4294967295: in [0, 1], both ends possible.
    double NextUnit();

private:
    // x[0] newest to x[3] oldest, and the carry.
    std::uint32_t x[4];
    std::uint32_t carry;
};

} // namespace Fm3

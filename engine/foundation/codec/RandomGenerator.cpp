/*
 * Expands a 32-bit seed into four words and a carry, then makes each output from them.
 */
#include "engine/foundation/codec/RandomGenerator.h"

namespace Fm3
{

RandomGenerator::RandomGenerator(std::uint32_t seed)
{
    SetSeed(seed);
}

void RandomGenerator::SetSeed(std::uint32_t seed)
{
    std::uint32_t s = seed;
    std::uint32_t* targets[5] = {&x[0], &x[1], &x[2], &x[3], &carry};
    for (std::uint32_t* target : targets)
    {
        s = s * 29943829u - 1u;
        *target = s;
    }
    // Dropping 19 outputs is part of the sequence: another number would give different values for
    // the same seed.
    for (int i = 0; i < 19; ++i)
        NextUInt32();
}

std::uint32_t RandomGenerator::NextUInt32()
{
    // The factors add up to 2111119494, so the sum fits 64 bits and its upper half is the next
    // carry.
    const std::uint64_t sum = 2111111111ull * x[3] + 1492ull * x[2] + 1776ull * x[1] + 5115ull * x[0] + carry;
    x[3] = x[2];
    x[2] = x[1];
    x[1] = x[0];
    x[0] = static_cast<std::uint32_t>(sum);
    carry = static_cast<std::uint32_t>(sum >> 32);
    return x[0];
}

double RandomGenerator::NextUnit()
{
    return static_cast<double>(NextUInt32()) / 4294967295.0;
}

} // namespace Fm3

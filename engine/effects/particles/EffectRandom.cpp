#include "engine/effects/particles/EffectRandom.h"

namespace Fm3
{

std::uint32_t EffectRandom::state = 1;

void EffectRandom::Seed(std::uint32_t seed)
{
    state = seed;
}

int EffectRandom::Next()
{
    // Unsigned arithmetic wraps modulo 2^32; the upper bits are the better ones.
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

} // namespace Fm3

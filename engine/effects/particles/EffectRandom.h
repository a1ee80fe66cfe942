#pragma once

#include <cstdint>

namespace Fm3
{

// The one random source of the visual effects (particle emission, wind
// gusts): a process-wide linear congruential generator whose integer
// results run from 0 to 32767 on every machine. It is not the C library's
// generator, whose range differs between systems, and never the physics'
// generators, so effects cannot disturb a replayed run. Main thread only.
class EffectRandom
{
public:
    EffectRandom() = delete;

    static constexpr int Maximum = 32767;

    // Restarts the sequence; the program starts as if seeded with 1.
    static void Seed(std::uint32_t seed);
    // The next integer, 0 to Maximum.
    static int Next();
    // The next integer divided by 32767.0: in [0, 1], both ends possible.
    static double NextUnit() { return static_cast<double>(Next()) / 32767.0; }
    // min + NextUnit() x (max - min).
    static double Ranged(double min, double max) { return min + NextUnit() * (max - min); }

private:
    static std::uint32_t state;
};

} // namespace Fm3

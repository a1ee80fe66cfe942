/*
 * Draws 15-bit random numbers from one generator, made on the first call.
 */
#include "engine/services/sound/SoundRandom.h"

#include "engine/foundation/codec/RandomGenerator.h"

namespace Fm3
{

int SoundRandom()
{
    static RandomGenerator generator(1);
    // Dropping 17 of 32 bits leaves 15, so the largest result is 32767.
    return static_cast<int>(generator.NextUInt32() >> 17);
}

} // namespace Fm3

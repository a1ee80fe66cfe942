#pragma once

namespace Fm3
{

// The sound layer's own random numbers, 0 to 32767: random start positions
// and the emitters' choices. Seeded once, and apart from the race's
// generator, so sound never changes a replayed run.
int SoundRandom();

} // namespace Fm3

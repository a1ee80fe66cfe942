#pragma once

#include "engine/foundation/core/String.h"

#include <cstdint>
#include <string>

// One submitted run the game server has not checked yet: who sent it, the
// final time he claimed (ms), the credit it was submitted with and its
// race-data text.
struct ValidationGame
{
    std::u16string nickname;
    std::int32_t claimedTime = 0;
    std::int32_t credit = 0;
    Fm3::String raceData;
};

#pragma once

#include <cstdint>

namespace Fm3
{

// One play-statistics record of a player's profile: what was played on one
// track, weather, tournament and mode, summed over the runs, until a server
// request has taken it up.
struct OfflineStatRecord
{
    std::int32_t trackId = 0;
    // -1 for none.
    std::int32_t tournamentId = -1;
    std::int32_t weatherId = 0;
    std::int32_t mode = 0;
    // Milliseconds.
    std::int32_t time = 0;
    std::int32_t meters = 0;
    std::int32_t starts = 0;
    std::int32_t finishes = 0;
    std::int32_t laps = 0;
    std::int32_t checkValue = 0;
};

} // namespace Fm3

#pragma once

#include <cstdint>

namespace Fm3
{
class Avatar;
}

// What the replay HUD keeps of one racer.
struct ReplayHudEntry
{
    // The last checkpoint passed; -1 none.
    int checkpoint = -1;
    std::uint8_t checkpointPending = 0;
    Fm3::Avatar* mpComparison = nullptr; // not owned
    int layout = 0;
    // Race ms when the layout was set.
    int time = 0;
    std::uint8_t finished = 0;
};

#pragma once

#include "compat/os/Clock.h"

#include <cstdint>
#include <vector>

namespace Fm3
{

// A lap timer over the high-resolution counter with numbered slots. Each slot
// remembers the counter reading of its last lap; the table grows on demand.
// The readings of the first slots live in the timer itself, next to the
// frequency, and their laps are answered inline; the others are stored only up
// to the highest slot lapped so far (a slot never lapped reads as 0).
class PerformanceTimer
{
public:
    PerformanceTimer();

    // Seconds since the previous lap of the slot (0 on its first lap), and
    // restarts the slot. Slots outside 0 to 65536 give 0.
    double Lap(int slot)
    {
        if (static_cast<unsigned>(slot) >= static_cast<unsigned>(NearSlots))
            return LapOther(slot);
        const std::int64_t now = ReadPerformanceCounter();
        std::int64_t& stored = nearReadings[slot];
        const double seconds =
            stored != 0 ? static_cast<double>(now - stored) / static_cast<double>(frequency) : 0.0;
        stored = now;
        return seconds;
    }

    int GetSlotCount() const { return slotCount; }
    std::int64_t GetFrequency() const { return frequency; }

    // The slots whose readings live in the timer.
    static constexpr int NearSlots = 4;

private:
    double LapOther(int slot);

    std::int64_t frequency;
    std::int64_t nearReadings[NearSlots];
    int slotCount;
    // Slots from NearSlots on.
    std::vector<std::int64_t> otherReadings;
};

} // namespace Fm3

#pragma once

#include <cstdint>
#include <vector>

namespace Fm3
{

// A lap timer over the high-resolution counter with numbered slots. Each slot
// remembers the counter reading of its last lap; the table grows on demand.
// The first few readings live in the timer itself; the others are stored only
// up to the highest slot lapped so far (a slot never lapped reads as 0).
class PerformanceTimer
{
public:
    PerformanceTimer();

    // Seconds since the previous lap of the slot (0 on its first lap), and
    // restarts the slot. Slots outside 0 to 65536 give 0.
    double Lap(int slot);

    int GetSlotCount() const { return slotCount; }
    std::int64_t GetFrequency() const { return frequency; }

private:
    static constexpr int NearSlots = 4;

    std::int64_t frequency;
    int slotCount;
    std::int64_t nearReadings[NearSlots];
    // Slots from NearSlots on.
    std::vector<std::int64_t> farReadings;
};

} // namespace Fm3

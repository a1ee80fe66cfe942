#pragma once

#include <cstdint>
#include <vector>

namespace Fm3
{

// A lap timer over the high-resolution counter with numbered slots. Each slot
// remembers the counter reading of its last lap; the table grows on demand.
// Readings are stored only up to the highest slot lapped so far: a slot never
// lapped reads as 0.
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
    std::int64_t frequency;
    int slotCount;
    std::vector<std::int64_t> readings;
};

} // namespace Fm3

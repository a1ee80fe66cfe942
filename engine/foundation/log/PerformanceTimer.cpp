/*
 * Times laps for the slots that Lap does not answer inline, keeping their last counter readings in
 * a vector that grows to the highest slot used.
 */
#include "engine/foundation/log/PerformanceTimer.h"

namespace Fm3
{

namespace
{

constexpr int InitialSlots = 128;
constexpr int HighestSlot = 65536;

} // namespace

PerformanceTimer::PerformanceTimer()
    : frequency(ReadPerformanceFrequency()), nearReadings{}, slotCount(InitialSlots)
{
}

double PerformanceTimer::LapOther(int slot)
{
    // Negative slots also arrive here, because Lap's unsigned comparison turns them into large
    // numbers.
    if (slot < 0 || slot > HighestSlot)
        return 0.0;
    // Slot 200 on a fresh timer raises the count from 128 to 328.
    if (slot >= slotCount)
        slotCount += slot;
    const std::size_t index = static_cast<std::size_t>(slot - NearSlots);
    if (index >= otherReadings.size())
        otherReadings.resize(index + 1, 0);
    std::int64_t& stored = otherReadings[index];

    const std::int64_t now = ReadPerformanceCounter();
    const double seconds =
        stored != 0 ? static_cast<double>(now - stored) / static_cast<double>(frequency) : 0.0;
    stored = now;
    return seconds;
}

} // namespace Fm3

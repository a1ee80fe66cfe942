/*
 * Measures the seconds between successive laps of a numbered slot, keeping one counter reading per
 * slot, where 0 means not yet lapped.
 */
#include "engine/foundation/PerformanceTimer.h"

#include "compat/Clock.h"

namespace Fm3
{

namespace
{

constexpr int InitialSlots = 128;
constexpr int HighestSlot = 65536;

} // namespace

PerformanceTimer::PerformanceTimer() : frequency(ReadPerformanceFrequency()), readings(InitialSlots, 0)
{
}

double PerformanceTimer::Lap(int slot)
{
    if (slot < 0 || slot > HighestSlot)
        return 0.0;
    // Adding the slot number to a non-empty table always reaches the slot: 128 entries and slot
    // 200 give 328.
    if (slot >= GetSlotCount())
        readings.resize(readings.size() + static_cast<std::size_t>(slot), 0);

    const std::int64_t now = ReadPerformanceCounter();
    std::int64_t& stored = readings[static_cast<std::size_t>(slot)];
    const double seconds =
        stored != 0 ? static_cast<double>(now - stored) / static_cast<double>(frequency) : 0.0;
    stored = now;
    return seconds;
}

} // namespace Fm3

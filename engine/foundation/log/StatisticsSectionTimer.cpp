/*
 * Charges elapsed time to named values through a single timer slot: each section boundary laps
 * slot 0 and adds the result to the section that was running. Beginning a section closes the
 * previous one, so sections follow one another instead of nesting. A name resolves by address
 * first, then by text, and gets a new value when both look-ups fail.
 */
#include "engine/foundation/log/StatisticsSectionTimer.h"

#include <cstring>

namespace Fm3
{

StatisticsSectionTimer::StatisticsSectionTimer(const String& timerName)
    : Statistics(timerName), totalElapsed(AddValue("TotalElapsed")), sectionsByName(128),
      sectionsByAddress(128), running(nullptr)
{
}

StatisticsSectionTimer::~StatisticsSectionTimer() = default;

void StatisticsSectionTimer::SetFrozen(bool freeze)
{
    Statistics::SetFrozen(freeze);
    if (freeze)
        running = nullptr;
}

StatisticsValue* StatisticsSectionTimer::FindSection(const char* sectionName)
{
    StatisticsValue** known = sectionsByAddress.Find(sectionName);
    // The address alone is trusted only while it still holds the same text:
    // a caller may reuse a buffer for another name.
    if (known && std::strcmp((*known)->GetName().GetText(), sectionName ? sectionName : "") == 0)
        return *known;
    if (known)
        sectionsByAddress.Remove(sectionName);

    const String key(sectionName);
    StatisticsValue** named = sectionsByName.Find(key);
    StatisticsValue* value = named ? *named : nullptr;
    if (!value)
    {
        value = AddValue(key);
        sectionsByName.Insert(key, value);
    }
    sectionsByAddress.Insert(sectionName, value);
    return value;
}

void StatisticsSectionTimer::BeginSection(const char* sectionName)
{
    if (frozen)
        return;
    if (running)
    {
        running->AddSample(timer.Lap(0));
        running = nullptr;
    }
    else
    {
        // With no section running this lap's result is dropped; it restarts slot 0, so idle time
        // is not charged to the new section.
        timer.Lap(0);
    }
    // Looked up after the lap, so the cost of the look-up counts towards the new section.
    running = FindSection(sectionName);
}

void StatisticsSectionTimer::EndSection()
{
    if (!running)
        return;
    running->AddSample(timer.Lap(0));
    running = nullptr;
}

} // namespace Fm3

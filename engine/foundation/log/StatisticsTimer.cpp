#include "engine/foundation/log/StatisticsTimer.h"

#include <mutex>
#include <string>
#include <unordered_set>

namespace Fm3
{

namespace
{

// The text a region is known by: a null name is the empty one.
const char* TextOf(const char* regionName)
{
    return regionName ? regionName : "";
}

// One copy of each region name for all timers, kept for the life of the
// program (region names are a small set of fixed texts), so that the many
// timers timing the same region compare callers' texts with one text.
// Objects are also made on loading threads, and a geometry times its first
// bound as it is made, so the set is locked; it is reached only when a timer
// makes a region.
const char* SharedText(const char* text)
{
    static auto* const texts = new std::unordered_set<std::string>;
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    const auto known = texts->find(text);
    return (known != texts->end() ? known : texts->emplace(text).first)->c_str();
}

} // namespace

StatisticsTimer::StatisticsTimer(const String& timerName)
    : Statistics(timerName), lastText(nullptr), lastName(nullptr), lastRegion(nullptr), timer(),
      firstRegion(nullptr), regionCount(0)
{
}

StatisticsTimer::~StatisticsTimer()
{
    // The node deletes only the values it allocated itself.
    for (int i = values.GetQuantity() - 1; i >= 0 && firstRegion; --i)
    {
        for (const Region* region = firstRegion; region; region = region->next)
        {
            if (values[i] == &region->value)
            {
                values.Remove(i);
                break;
            }
        }
    }
    while (firstRegion)
    {
        Region* next = firstRegion->next;
        delete firstRegion;
        firstRegion = next;
    }
}

void StatisticsTimer::SetFrozen(bool freeze)
{
    Statistics::SetFrozen(freeze);
    if (!freeze)
        return;
    lastRegion = nullptr;
    for (Region* region = firstRegion; region; region = region->next)
        region->depth = 0;
}

StatisticsTimer::Region* StatisticsTimer::FindRegion(const char* regionName, bool create)
{
    // The address of the last look-up is trusted only while it still holds
    // the same text (a caller may reuse a buffer for another name); any other
    // is looked up by its text among the timer's few regions.
    const char* text = TextOf(regionName);
    Region** link = &firstRegion;
    Region* region = firstRegion;
    while (region && std::strcmp(region->text, text) != 0)
    {
        link = &region->next;
        region = region->next;
    }
    if (!region && create)
    {
        region = new Region{regionCount++, 0, StatisticsValue(String(text)), SharedText(text), nullptr};
        *link = region;
        values.Append(&region->value);
    }
    if (region && regionName)
    {
        lastText = regionName;
        lastName = region->text;
        lastRegion = region;
    }
    return region;
}

void StatisticsTimer::StartElsewhere(const char* regionName)
{
    if (frozen)
        return;
    Region* region = FindRegion(regionName, true);
    timer.Lap(region->slot);
    ++region->depth;
}

int StatisticsTimer::StopElsewhere(const char* regionName)
{
    if (frozen)
        return 0;
    Region* region = FindRegion(regionName, false);
    return region ? Close(region) : 0;
}

} // namespace Fm3

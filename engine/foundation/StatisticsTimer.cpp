#include "engine/foundation/StatisticsTimer.h"

#include <cstring>

namespace Fm3
{

StatisticsTimer::StatisticsTimer(const String& timerName)
    : Statistics(timerName), regionsByName(128), regionsByAddress(128), nextSlot(0)
{
}

StatisticsTimer::~StatisticsTimer()
{
    for (Region** region = regionsByName.GetFirst(); region; region = regionsByName.GetNext())
        delete *region;
}

void StatisticsTimer::SetFrozen(bool freeze)
{
    Statistics::SetFrozen(freeze);
    if (!freeze)
        return;
    for (Region** region = regionsByName.GetFirst(); region; region = regionsByName.GetNext())
        (*region)->depth = 0;
}

StatisticsTimer::Region* StatisticsTimer::FindRegion(const char* regionName, bool create)
{
    Region** known = regionsByAddress.Find(regionName);
    // The address alone is trusted only while it still holds the same text:
    // a caller may reuse a buffer for another name.
    if (known && std::strcmp((*known)->value->GetName().GetText(), regionName ? regionName : "") == 0)
        return *known;
    if (known)
        regionsByAddress.Remove(regionName);

    const String key(regionName);
    Region** named = regionsByName.Find(key);
    Region* region = named ? *named : nullptr;
    if (!region)
    {
        if (!create)
            return nullptr;
        region = new Region{AddValue(key), nextSlot++, 0};
        regionsByName.Insert(key, region);
    }
    regionsByAddress.Insert(regionName, region);
    return region;
}

void StatisticsTimer::Start(const char* regionName)
{
    if (frozen)
        return;
    Region* region = FindRegion(regionName, true);
    timer.Lap(region->slot);
    ++region->depth;
}

int StatisticsTimer::Stop(const char* regionName)
{
    if (frozen)
        return 0;
    Region* region = FindRegion(regionName, false);
    if (!region || region->depth == 0)
        return 0;
    if (--region->depth == 0)
        region->value->AddSample(timer.Lap(region->slot));
    return region->depth;
}

} // namespace Fm3

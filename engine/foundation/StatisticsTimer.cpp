#include "engine/foundation/StatisticsTimer.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace Fm3
{

namespace
{

// The text a region is known by: a null name is the empty one.
const char* TextOf(const char* regionName)
{
    return regionName ? regionName : "";
}

bool NamesRegion(const StatisticsValue* value, const char* regionName)
{
    return std::strcmp(value->GetName().GetText(), TextOf(regionName)) == 0;
}

} // namespace

StatisticsTimer::StatisticsTimer(const String& timerName)
    : Statistics(timerName), lastText(nullptr), lastName(nullptr), lastRegion(nullptr), firstRegion{},
      nextSlot(0)
{
}

StatisticsTimer::~StatisticsTimer()
{
    for (Region* region : regions)
    {
        if (region != &firstRegion)
            delete region;
    }
}

void StatisticsTimer::SetFrozen(bool freeze)
{
    Statistics::SetFrozen(freeze);
    if (!freeze)
        return;
    for (Region* region : regions)
        region->depth = 0;
}

StatisticsTimer::Region* StatisticsTimer::FindRegion(const char* regionName, bool create)
{
    // The address alone is trusted only while it still holds the same text:
    // a caller may reuse a buffer for another name.
    // A value keeps its name for life, so its text can be compared without
    // going through the value.
    if (lastRegion && regionName == lastText && std::strcmp(lastName, TextOf(regionName)) == 0)
        return lastRegion;
    Region* region = FindRegionByAddress(regionName, create);
    if (region)
    {
        lastText = regionName;
        lastName = region->value->GetName().GetText();
        lastRegion = region;
    }
    return region;
}

StatisticsTimer::Region* StatisticsTimer::FindRegionByAddress(const char* regionName, bool create)
{
    const auto before = [](const Address& entry, const char* text)
    { return std::less<>()(entry.text, text); };
    auto known = std::lower_bound(addresses.begin(), addresses.end(), regionName, before);
    const bool listed = known != addresses.end() && known->text == regionName;
    if (listed && NamesRegion(known->region->value, regionName))
        return known->region;

    Region* region = nullptr;
    for (Region* candidate : regions)
    {
        if (NamesRegion(candidate->value, regionName))
        {
            region = candidate;
            break;
        }
    }
    if (!region && create)
    {
        region = regions.empty() ? &firstRegion : new Region;
        *region = Region{AddValue(String(TextOf(regionName))), nextSlot++, 0};
        regions.push_back(region);
    }
    // A reused buffer loses its old entry even when its new text names no
    // region yet.
    if (listed && region)
        known->region = region;
    else if (listed)
        addresses.erase(known);
    else if (region)
        addresses.insert(known, Address{regionName, region});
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

#include "engine/foundation/StatisticsTimer.h"

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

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
const char* SharedText(const char* text)
{
    static auto* const texts = new std::unordered_set<std::string>;
    return texts->emplace(text).first->c_str();
}

} // namespace

// The regions after the inline ones in creation order (owned), and the text
// addresses seen before with the region each named, sorted by address.
struct StatisticsTimer::Directory
{
    struct Address
    {
        const char* text;
        Region* region;
    };

    std::vector<Region*> regions;
    std::vector<Address> addresses;
};

StatisticsTimer::StatisticsTimer(const String& timerName)
    : Statistics(timerName), timer(), lastText(nullptr), lastName(nullptr), lastRegion(nullptr),
      directory(nullptr), regionCount(0)
{
}

StatisticsTimer::~StatisticsTimer()
{
    // The node deletes only the values it allocated itself.
    const auto ours = [this](const StatisticsValue* value)
    {
        for (int i = 0; i < GetInlineCount(); ++i)
        {
            if (value == &InlineRegion(i)->value)
                return true;
        }
        if (directory)
        {
            for (const Region* region : directory->regions)
            {
                if (value == &region->value)
                    return true;
            }
        }
        return false;
    };
    for (int i = values.GetQuantity() - 1; i >= 0 && regionCount > 0; --i)
    {
        if (ours(values[i]))
            values.Remove(i);
    }
    if (directory)
    {
        for (Region* region : directory->regions)
            delete region;
        delete directory;
    }
    for (int i = 0; i < GetInlineCount(); ++i)
        InlineRegion(i)->~Region();
}

void StatisticsTimer::SetFrozen(bool freeze)
{
    Statistics::SetFrozen(freeze);
    if (!freeze)
        return;
    lastRegion = nullptr;
    for (int i = 0; i < GetInlineCount(); ++i)
        InlineRegion(i)->depth = 0;
    if (directory)
    {
        for (Region* region : directory->regions)
            region->depth = 0;
    }
}

StatisticsTimer::Region* StatisticsTimer::CreateRegion(const char* text)
{
    Region* region = nullptr;
    if (regionCount < InlineRegions)
    {
        region = new (inlineRegions[regionCount])
            Region{regionCount, 0, StatisticsValue(String(text)), SharedText(text)};
    }
    else
    {
        if (!directory)
            directory = new Directory;
        region = new Region{regionCount, 0, StatisticsValue(String(text)), SharedText(text)};
        directory->regions.push_back(region);
    }
    ++regionCount;
    values.Append(&region->value);
    return region;
}

StatisticsTimer::Region* StatisticsTimer::FindRegion(const char* regionName, bool create)
{
    const char* text = TextOf(regionName);
    Region* region = nullptr;
    if (!directory)
    {
        // Only the regions in the timer: their names are quickly compared.
        for (int i = 0; !region && i < regionCount; ++i)
        {
            if (std::strcmp(InlineRegion(i)->text, text) == 0)
                region = InlineRegion(i);
        }
        if (!region && create)
            region = CreateRegion(text);
    }
    else
    {
        // The address alone is trusted only while it still holds the same
        // text: a caller may reuse a buffer for another name.
        auto& addresses = directory->addresses;
        const auto before = [](const Directory::Address& entry, const char* address)
        { return std::less<>()(entry.text, address); };
        auto known = std::lower_bound(addresses.begin(), addresses.end(), regionName, before);
        const bool listed = known != addresses.end() && known->text == regionName;
        if (listed && std::strcmp(known->region->text, text) == 0)
        {
            region = known->region;
        }
        else
        {
            for (int i = 0; !region && i < InlineRegions; ++i)
            {
                if (std::strcmp(InlineRegion(i)->text, text) == 0)
                    region = InlineRegion(i);
            }
            for (auto other = directory->regions.begin(); !region && other != directory->regions.end();
                 ++other)
            {
                if (std::strcmp((*other)->text, text) == 0)
                    region = *other;
            }
            if (!region && create)
                region = CreateRegion(text);
            // A reused buffer loses its old entry even when its new text
            // names no region yet.
            if (listed && region)
                known->region = region;
            else if (listed)
                addresses.erase(known);
            else if (region)
                addresses.insert(known, Directory::Address{regionName, region});
        }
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

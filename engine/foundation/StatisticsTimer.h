#pragma once

#include "engine/foundation/PerformanceTimer.h"
#include "engine/foundation/Statistics.h"

#include <vector>

namespace Fm3
{

// Times named regions that may nest: each region has a value of the node, a
// timer slot and a nesting depth. A sample covers the time from the most
// recent Start of the region to the Stop that brings its depth back to 0.
//
// Every scene object owns one of these and the draw path times each mesh
// with it, so a timer stays small (its first region lives in it, the others
// are allocated as they come) and a region named by the same text address as
// last time is found without any table look-up.
class StatisticsTimer : public Statistics
{
public:
    explicit StatisticsTimer(const String& name);
    ~StatisticsTimer() override;

    // Freezing also closes every region (depth 0) without a sample.
    void SetFrozen(bool frozen) override;

    void Start(const char* regionName);
    // The remaining nesting depth; 0 without a sample when frozen or when
    // the region was not started.
    int Stop(const char* regionName);

private:
    struct Region
    {
        StatisticsValue* value;
        int slot;
        int depth;
    };
    // A text address seen before and the region it named.
    struct Address
    {
        const char* text;
        Region* region;
    };

    Region* FindRegion(const char* regionName, bool create);
    Region* FindRegionByAddress(const char* regionName, bool create);

    // The entry that answered the last look-up, with the name of its region.
    const char* lastText;
    const char* lastName;
    Region* lastRegion;
    PerformanceTimer timer;
    Region firstRegion;
    // In creation order; all but the first are owned.
    std::vector<Region*> regions;
    // Sorted by address.
    std::vector<Address> addresses;
    int nextSlot;
};

} // namespace Fm3

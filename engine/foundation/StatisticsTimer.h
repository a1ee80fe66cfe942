#pragma once

#include "engine/foundation/HashTable.h"
#include "engine/foundation/PerformanceTimer.h"
#include "engine/foundation/Statistics.h"

namespace Fm3
{

// Times named regions that may nest: each region has a value of the node, a
// timer slot and a nesting depth. A sample covers the time from the most
// recent Start of the region to the Stop that brings its depth back to 0.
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

    Region* FindRegion(const char* regionName, bool create);

    PerformanceTimer timer;
    HashTable<String, Region*> regionsByName;
    HashTable<const char*, Region*> regionsByAddress;
    int nextSlot;
};

} // namespace Fm3

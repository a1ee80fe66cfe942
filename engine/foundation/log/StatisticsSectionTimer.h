#pragma once

#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/log/PerformanceTimer.h"
#include "engine/foundation/log/Statistics.h"

namespace Fm3
{

// Times back-to-back sections of a frame: each section is a value of the
// node, sampled with the seconds from its BeginSection to the next
// BeginSection or EndSection. Section names are looked up by the address of
// the caller's text first, so literal names cost one pointer lookup.
class StatisticsSectionTimer : public Statistics
{
public:
    explicit StatisticsSectionTimer(const String& name);
    ~StatisticsSectionTimer() override;

    // Freezing also drops the running section without a sample.
    void SetFrozen(bool frozen) override;

    // Ends the running section and starts the named one.
    void BeginSection(const char* sectionName);
    void EndSection();

    // "TotalElapsed", fed by the owner (the frame time of each frame).
    StatisticsValue* GetTotalElapsed() const { return totalElapsed; }

private:
    StatisticsValue* FindSection(const char* sectionName);

    StatisticsValue* totalElapsed;
    PerformanceTimer timer;
    HashTable<String, StatisticsValue*> sectionsByName;
    HashTable<const char*, StatisticsValue*> sectionsByAddress;
    StatisticsValue* running;
};

} // namespace Fm3

#pragma once

#include "engine/foundation/log/PerformanceTimer.h"
#include "engine/foundation/log/Statistics.h"

#include <cstring>

namespace Fm3
{

// Times named regions that may nest: each region has a value of the node, a
// timer slot and a nesting depth. A sample covers the time from the most
// recent Start of the region to the Stop that brings its depth back to 0.
//
// Every scene object owns one of these and the draw path times each mesh
// with it, so a timer stays small and a region named by the same text address
// as last time is found inline: the text is compared with a copy of the
// region's name shared by all timers. A region record holds its value and is
// allocated when the region first starts (for the draw path, during the
// first frame, in drawing order); the counter readings of the first slots
// live in the timer.
class StatisticsTimer : public Statistics
{
public:
    explicit StatisticsTimer(const String& name);
    ~StatisticsTimer() override;

    // Freezing also closes every region (depth 0) without a sample.
    void SetFrozen(bool frozen) override;

    void Start(const char* regionName)
    {
        Region* region = lastRegion;
        if (!region || !regionName || regionName != lastText || std::strcmp(regionName, lastName) != 0)
        {
            StartElsewhere(regionName);
            return;
        }
        timer.Lap(region->slot);
        ++region->depth;
    }

    // The remaining nesting depth; 0 without a sample when frozen or when
    // the region was not started.
    int Stop(const char* regionName)
    {
        Region* region = lastRegion;
        if (!region || !regionName || regionName != lastText || std::strcmp(regionName, lastName) != 0)
            return StopElsewhere(regionName);
        return Close(region);
    }

private:
    struct Region
    {
        int slot;
        int depth;
        StatisticsValue value;
        // The region's name as kept for all timers: equal names, equal texts.
        const char* text;
        // The next region in creation order.
        Region* next;
    };

    // Start and Stop when the last region found is not the one named (or
    // none is remembered, as after a freeze).
    void StartElsewhere(const char* regionName);
    int StopElsewhere(const char* regionName);
    int Close(Region* region)
    {
        if (region->depth == 0)
            return 0;
        if (--region->depth == 0)
            region->value.AddSample(timer.Lap(region->slot));
        return region->depth;
    }

    Region* FindRegion(const char* regionName, bool create);

    // What the last look-up found: the caller's text address, the region's
    // shared name text and the region; null while frozen or before any.
    // With the frequency and the first readings of the timer after them, all
    // that an inline Start or Stop reads of the timer.
    const char* lastText;
    const char* lastName;
    Region* lastRegion;
    PerformanceTimer timer;
    // The regions in creation order (owned).
    Region* firstRegion;
    int regionCount;
};

} // namespace Fm3

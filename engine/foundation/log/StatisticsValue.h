#pragma once

#include "engine/foundation/core/String.h"

#include <cstdint>

namespace Fm3
{

// The global freeze flag: set only through SetStatisticsFrozen (Statistics.h)
// and read here so that taking a sample needs no call.
extern bool statisticsFrozen;

// A named measured quantity: minimum, maximum, sum and count of its samples
// since creation or the last reset.
class StatisticsValue
{
public:
    explicit StatisticsValue(const String& name);

    // Ignored while the statistics are frozen (SetStatisticsFrozen).
    void AddSample(double sample)
    {
        if (statisticsFrozen)
            return;
        if (!hasSamples)
        {
            minimum = sample;
            maximum = sample;
            sum = sample;
            count = 1;
            hasSamples = true;
            return;
        }
        if (sample < minimum)
            minimum = sample;
        if (sample > maximum)
            maximum = sample;
        sum += sample;
        ++count;
    }
    // Forgets the samples.
    void Reset() { hasSamples = false; }
    // Takes in the samples of another value (used to merge values by name).
    void Merge(const StatisticsValue& other);

    const String& GetName() const { return name; }
    bool HasSamples() const { return hasSamples; }
    double GetMinimum() const { return minimum; }
    double GetMaximum() const { return maximum; }
    double GetSum() const { return sum; }
    std::int32_t GetCount() const { return count; }

private:
    // What a sample touches first, in the value's first 32 bytes; the name
    // is read only when the value is listed.
    double minimum;
    double maximum;
    double sum;
    std::int32_t count;
    bool hasSamples;
    String name;
};

} // namespace Fm3

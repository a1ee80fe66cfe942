/*
 * Accumulates samples into minimum, maximum, sum and count, and combines two such records. The
 * numbers mean something only while hasSamples is set.
 */
#include "engine/foundation/StatisticsValue.h"

#include "engine/foundation/Statistics.h"

namespace Fm3
{

StatisticsValue::StatisticsValue(const String& valueName)
    : name(valueName), hasSamples(false), minimum(0.0), maximum(0.0), sum(0.0), count(0)
{
}

void StatisticsValue::AddSample(double sample)
{
    if (IsStatisticsFrozen())
        return;
    // Reset clears only the flag, so the first sample must overwrite all four old numbers.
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

void StatisticsValue::Merge(const StatisticsValue& other)
{
    // The zeros of an unused value would otherwise pull the minimum or maximum towards 0. Unlike
    // AddSample, merging also works while frozen.
    if (!other.hasSamples)
        return;
    if (!hasSamples)
    {
        minimum = other.minimum;
        maximum = other.maximum;
        sum = other.sum;
        count = other.count;
        hasSamples = true;
        return;
    }
    if (other.minimum < minimum)
        minimum = other.minimum;
    if (other.maximum > maximum)
        maximum = other.maximum;
    sum += other.sum;
    count += other.count;
}

} // namespace Fm3

/*
 * Starts a value without samples and folds the samples of one value into another.
 */
#include "engine/foundation/log/StatisticsValue.h"

namespace Fm3
{

StatisticsValue::StatisticsValue(const String& valueName)
    : minimum(0.0), maximum(0.0), sum(0.0), count(0), hasSamples(false), name(valueName)
{
}

void StatisticsValue::Merge(const StatisticsValue& other)
{
    if (!other.hasSamples)
        return;
    if (!hasSamples)
    {
        // Copied rather than compared: Reset clears only the flag, so the old numbers may be
        // leftovers. Comparing with an initial 0 would also give a false minimum.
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

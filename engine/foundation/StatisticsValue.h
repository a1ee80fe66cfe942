#pragma once

#include "engine/foundation/String.h"

#include <cstdint>

namespace Fm3
{

// A named measured quantity: minimum, maximum, sum and count of its samples
// since creation or the last reset.
class StatisticsValue
{
public:
    explicit StatisticsValue(const String& name);

    // Ignored while the statistics are frozen (SetStatisticsFrozen).
    void AddSample(double sample);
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
    String name;
    bool hasSamples;
    double minimum;
    double maximum;
    double sum;
    std::int32_t count;
};

} // namespace Fm3

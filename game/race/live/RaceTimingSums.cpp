/*
 * Reduces two per-frame time histories to six integers in a single pass of the constructor. The
 * sums grow in single precision and go through ToInt32 only once the loop is done, so no rounding
 * to whole numbers builds up per frame.
 */
#include "game/race/live/RaceTimingSums.h"

#include <cmath>
#include <limits>

RaceTimingSums::RaceTimingSums(const Fm3::Array<float>& frameTimes, const Fm3::Array<float>& stepTimes)
    : fpsSum(0), fpsSum2(0), fpsCount(frameTimes.GetQuantity()), physSum(0), physSum2(0),
      physCount(stepTimes.GetQuantity())
{
    float frames = 0.0f;
    float frames2 = 0.0f;
    float physics = 0.0f;
    float physics2 = 0.0f;
    for (int i = 0; i < frameTimes.GetQuantity(); ++i)
    {
        const float frame = frameTimes[i];
        // A clock that stood still (or a NaN) would make an infinite rate.
        if (!(frame > 0.0f))
            continue;
        const float f = 1.0f / frame;
        // Per mille of the frame: a 0.004 s step in a 0.016 s frame gives 250. A frame beyond the
        // end of stepTimes counts as 0, while a stored -1 goes in as a negative share.
        const float p = i < stepTimes.GetQuantity() ? stepTimes[i] * 1000.0f / frame : 0.0f;
        frames += f;
        frames2 += f * f;
        physics += p;
        physics2 += p * p;
    }
    fpsSum = ToInt32(frames);
    fpsSum2 = ToInt32(frames2);
    physSum = ToInt32(physics);
    physSum2 = ToInt32(physics2);
}

std::int32_t RaceTimingSums::ToInt32(float value)
{
    // 2^31 is exact in a float; every float below it in magnitude converts.
    constexpr float Limit = 2147483648.0f;
    // NaN fails both limit comparisons below, so it has to be caught before the cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= Limit)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -Limit)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The timing sums a finished run is sent with: the frame rate and the
// physics share summed in 32-bit floats over the frames that stepped
// physics, each sent as an integer held at the int32 limits.

#include "game/race/live/RaceTimingSums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace LiveTimingTesting
{

Fm3::Array<float> TimingFloats(const std::vector<float>& values)
{
    Fm3::Array<float> array(16, 16);
    for (float v : values)
        array.Append(v);
    return array;
}

std::vector<float> TimingRepeat(float value, int count)
{
    return std::vector<float>(static_cast<std::size_t>(count), value);
}

} // namespace LiveTimingTesting

using namespace LiveTimingTesting;

TEST(RaceTimingSums, SumsTheRatesAndPhysicsSharesOfTheFramesThatSteppedPhysics)
{
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    struct Case
    {
        const char* title;
        std::vector<float> frames;
        std::vector<float> steps;
        std::int32_t fpsSum, fpsSum2, fpsCount, physSum, physSum2, physCount;
    };
    const float NaN = std::nanf("");
    const Case cases[] = {
        {"ten frames of 0.02 s with 0.002 s steps", TimingRepeat(0.02f, 10), TimingRepeat(0.002f, 10), 500,
         25000, 10, 1000, 100000, 10},
        {"no frames", {}, {}, 0, 0, 0, 0, 0, 0},
        // A frame whose clock stood still adds nothing, and is still counted.
        {"a frame of 0 s", {0.02f, 0.0f, 0.02f}, {0.002f, 0.002f, 0.002f}, 100, 5000, 3, 200, 20000, 3},
        {"a negative and a NaN frame", {-0.5f, NaN, 0.5f}, {0.1f, 0.1f, 0.1f}, 2, 4, 3, 200, 40000, 3},
        // Every racer stopped: a step time of -1.
        {"frames without a racer step", {0.5f, 0.5f}, {-1.0f, 0.25f}, 4, 8, 2, -1500, 4250000, 2},
        {"fewer step times than frames", {0.5f, 0.5f}, {0.25f}, 4, 8, 2, 500, 250000, 1},
        // A million frames of 1/256 s: fps_sum2 passes 2^31 by far, and so
        // do the physics sums with a step of 16 ms.
        {"sums beyond 2^31", TimingRepeat(0.00390625f, 1000000), TimingRepeat(0.016f, 1000000), 256000000,
         Max, 1000000, Max, Max, 1000000},
        // 1 / a denormal frame time is infinite in a float.
        {"an infinite rate", {1e-40f}, {1.0f}, Max, Max, 1, Max, Max, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        const RaceTimingSums sums(TimingFloats(c.frames), TimingFloats(c.steps));
        EXPECT_EQ(sums.fpsSum, c.fpsSum);
        EXPECT_EQ(sums.fpsSum2, c.fpsSum2);
        EXPECT_EQ(sums.fpsCount, c.fpsCount);
        EXPECT_EQ(sums.physSum, c.physSum);
        EXPECT_EQ(sums.physSum2, c.physSum2);
        EXPECT_EQ(sums.physCount, c.physCount);
    }
}

TEST(RaceTimingSums, ConvertsTowardZeroHeldAtTheInt32Limits)
{
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        std::int32_t expected;
    };
    const Case cases[] = {
        {0.0f, 0},
        {499.99f, 499},
        {-1.9f, -1},
        // The largest float below 2^31, and 2^31 itself.
        {2147483520.0f, 2147483520},
        {2147483648.0f, Max},
        {-2147483648.0f, Min},
        {-3e9f, Min},
        {Infinity, Max},
        {-Infinity, Min},
        {std::nanf(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaceTimingSums::ToInt32(c.value), c.expected) << c.value;
}

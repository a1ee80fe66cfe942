#include "tools/updater/engine/CacheBuster.h"

#include "compat/os/Clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

std::int64_t busterCounter = 0;

std::int64_t FixedCounter()
{
    return busterCounter;
}

TEST(CacheBusterTest, PrintsTheTickAndBothCounterHalvesInHexWithoutPadding)
{
    struct
    {
        std::int64_t counter;
        std::int64_t frequency;
        const char* text;
    } const cases[] = {
        // A millisecond counter: the tick is its low half.
        {0x120000a0b0LL, 1000, "a0b0a0b012"},
        {5, 1000, "550"},
        // A microsecond counter of 2^32: 4294967 ms, low half 0, high half 1.
        {0x100000000LL, 1000000, "41893701"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.text);
        busterCounter = row.counter;
        Fm3::SetPerformanceCounterSource(&FixedCounter, row.frequency);
        EXPECT_EQ(Fm3::CacheBuster(), Fm3::String(row.text));
    }
    Fm3::SetPerformanceCounterSource(nullptr, 0);
}

} // namespace

/*
 * Checks TruncateToInteger, which cuts the fraction off a double and stores the rest if the target
 * type can hold it. Otherwise it returns false and leaves the target as it was. The values sit on
 * both sides of the limits, because the truncated value has to fit, not the input.
 */
#include "engine/foundation/math/CheckedConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace Fm3;

namespace
{

const double Nan = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(CheckedConversion, TruncatesInRangeValuesAndRefusesTheRest)
{
    // 2147483647.9 lies above the largest result but is cut down to it and converts, while
    // 2147483648.0 is refused.
    const struct
    {
        double value;
        bool converts;
        std::int32_t result;
    } cases[] = {
        {2.9, true, 2},
        {-2.9, true, -2}, // toward zero
        {-0.0, true, 0},
        {2147483647.0, true, 2147483647},
        {2147483647.9, true, 2147483647},
        {2147483648.0, false, 0},
        {-2147483648.0, true, -2147483647 - 1},
        {-2147483648.9, true, -2147483647 - 1},
        {-2147483649.0, false, 0},
        {1e300, false, 0},
        {Nan, false, 0},
        {Inf, false, 0},
        {-Inf, false, 0},
    };
    for (const auto& c : cases)
    {
        // No case expects 77, so a stray write on refusal would be noticed.
        std::int32_t result = 77;
        EXPECT_EQ(TruncateToInteger(c.value, result), c.converts) << c.value;
        EXPECT_EQ(result, c.converts ? c.result : 77) << c.value; // untouched when refused
    }
}

TEST(CheckedConversion, UnsignedAndWideTargetsHaveTheirOwnRanges)
{
    const struct
    {
        double value;
        bool converts;
        std::uint32_t result;
    } unsignedCases[] = {
        {-0.99, true, 0}, // truncates to 0
        {-1.0, false, 0},
        {4294967295.5, true, 4294967295u},
        {4294967296.0, false, 0},
    };
    for (const auto& c : unsignedCases)
    {
        std::uint32_t result = 77;
        EXPECT_EQ(TruncateToInteger(c.value, result), c.converts) << c.value;
        EXPECT_EQ(result, c.converts ? c.result : 77u) << c.value;
    }

    std::int64_t wide = 0;
    EXPECT_TRUE(TruncateToInteger(-9223372036854775808.0, wide));
    EXPECT_EQ(wide, std::numeric_limits<std::int64_t>::min());
    // The largest 64-bit integer has no exact double and rounds up to this very value, so a check
    // of the form "not greater than the maximum" would let it through.
    EXPECT_FALSE(TruncateToInteger(9223372036854775808.0, wide));
    std::int16_t narrow = 0;
    EXPECT_TRUE(TruncateToInteger(-32768.5, narrow));
    EXPECT_EQ(narrow, -32768);
    EXPECT_FALSE(TruncateToInteger(32768.0, narrow));
}

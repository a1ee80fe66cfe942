/*
 * Checks the performance counter, the UTC time and the tick count and wall seconds taken from
 * them, and the debug output's conversion to UTF-8. The system clocks are compared with direct
 * reads of the operating system's clocks, while the conversions are fed by replacement functions
 * returning values the tests choose. An installed source stays in force after the call, so every
 * test that installs one passes null before it ends; otherwise the tests after it would read
 * frozen clocks.
 */
#include "compat/os/Clock.h"
#include "compat/os/DebugOutput.h"

#include <ctime>
#include <gtest/gtest.h>

using namespace Fm3;

namespace
{

std::int64_t FixedCounter()
{
    return 42;
}

UtcTime FixedUtc()
{
    return UtcTime{1999, 12, 31, 23, 59, 58};
}

std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The counter and the monotonic clock at one moment: the clock read between
// two counter readings, from the try with the closest counter readings.
struct Reading
{
    std::int64_t counter;
    std::int64_t nanoseconds;
    // Counter ticks between the two readings around the clock read, so the most by which the
    // pairing can be off; negative until a try has been stored.
    std::int64_t width;
};

Reading ReadBoth()
{
    Reading best{0, 0, -1};
    for (int i = 0; i < 20; ++i)
    {
        const std::int64_t before = ReadPerformanceCounter();
        const std::int64_t nanoseconds = MonotonicNanoseconds();
        const std::int64_t after = ReadPerformanceCounter();
        // A thread switched out between the two counter readings widens the bracket, so the
        // narrowest of the 20 tries wins. The midpoint is stored: readings of 1000 and 1040 give
        // counter 1020 and width 40.
        if (best.width < 0 || after - before < best.width)
            best = Reading{before + (after - before) / 2, nanoseconds, after - before};
    }
    return best;
}

// Whatever the system counter is (time-stamp counter or monotonic clock), it
// advances and its frequency turns its ticks into the monotonic clock's time
// to well within 0.1 %.
TEST(Clock, SystemCounterKeepsPaceWithTheMonotonicClock)
{
    const std::int64_t frequency = ReadPerformanceFrequency();
    ASSERT_GE(frequency, 1000000);
    const std::int64_t first = ReadPerformanceCounter();
    std::int64_t later = first;
    // Two readings in a row may be equal on a coarse counter, so the loop waits for the first
    // change.
    while (later == first)
        later = ReadPerformanceCounter();
    EXPECT_GT(later, first);
    EXPECT_NE(first, 0);

    const Reading start = ReadBoth();
    // Waits 50 ms by the monotonic clock, long enough for the bracket widths to be small beside
    // the time measured.
    while (MonotonicNanoseconds() - start.nanoseconds < 50000000)
    {
    }
    const Reading end = ReadBoth();
    ASSERT_GE(start.width, 0);
    ASSERT_GE(end.width, 0);
    const double counted =
        static_cast<double>(end.counter - start.counter) / static_cast<double>(frequency) * 1.0e9;
    const double elapsed = static_cast<double>(end.nanoseconds - start.nanoseconds);
    // Plus the uncertainty of where within its bracket each clock read fell.
    const double slack =
        static_cast<double>(start.width + end.width) / static_cast<double>(frequency) * 1.0e9;
    // Over 50 ms the relative part allows 50,000,000 * 0.0002 = 10,000 ns, to which the slack of
    // both readings is added.
    EXPECT_NEAR(counted, elapsed, elapsed * 2.0e-4 + slack);
    EXPECT_EQ(ReadPerformanceFrequency(), frequency); // measured once
}

TEST(Clock, SystemUtcTimeIsTheBrokenDownWallClock)
{
    // Bracketed by the precise wall clock: std::time reads a coarse clock that may still
    // show the previous second when the precise one has already turned.
    const auto wallSeconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<std::time_t>(ts.tv_sec);
    };
    const std::time_t before = wallSeconds();
    const UtcTime now = ReadUtcTime();
    const std::time_t after = wallSeconds();

    std::tm broken{};
    // A tm counts years from 1900 and months from 0, while UtcTime holds the calendar numbers.
    broken.tm_year = now.year - 1900;
    broken.tm_mon = now.month - 1;
    broken.tm_mday = now.day;
    broken.tm_hour = now.hour;
    broken.tm_min = now.minute;
    broken.tm_sec = now.second;
    // timegm reads the fields as UTC; mktime would apply the machine's time zone and shift the
    // result.
    const std::time_t seconds = timegm(&broken);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
}

TEST(Clock, InstalledSourcesReplaceTheSystemClocks)
{
    const std::int64_t systemFrequency = ReadPerformanceFrequency();
    SetPerformanceCounterSource(&FixedCounter, 1000);
    SetUtcTimeSource(&FixedUtc);
    EXPECT_EQ(ReadPerformanceCounter(), 42);
    EXPECT_EQ(ReadPerformanceFrequency(), 1000);
    const UtcTime fixed = ReadUtcTime();
    EXPECT_EQ(fixed.year, 1999);
    EXPECT_EQ(fixed.second, 58);

    // A frequency of 0 is replaced by 1, so callers may divide by it.
    SetPerformanceCounterSource(&FixedCounter, 0);
    EXPECT_EQ(ReadPerformanceFrequency(), 1); // never a division by zero

    // With a null source the 1000 given here is ignored and the system counter's own frequency
    // comes back.
    SetPerformanceCounterSource(nullptr, 1000);
    SetUtcTimeSource(nullptr);
    EXPECT_EQ(ReadPerformanceFrequency(), systemFrequency);
    EXPECT_NE(ReadPerformanceCounter(), 42);
    EXPECT_NE(ReadUtcTime().year, 1999);
}

// The sources are plain functions without state of their own, so the loops below hand them their
// values through variables such as this.
std::int64_t counterTicks = 0;

std::int64_t SteppedCounter()
{
    return counterTicks;
}

UtcTime utcNow{1970, 1, 1, 0, 0, 0};

UtcTime SteppedUtc()
{
    return utcNow;
}

TEST(Clock, TickCountIsTheCounterInMillisecondsAndWraps)
{
    // At 3000 ticks a second a millisecond is 3 ticks and fractions are cut off: 2999 ticks are
    // 999.67 ms and read as 999.
    SetPerformanceCounterSource(&SteppedCounter, 3000);
    const struct
    {
        std::int64_t ticks;
        std::uint32_t milliseconds;
    } cases[] = {
        {0, 0},
        {2999, 999},
        {3000, 1000},
        {4294967296LL * 3, 0},                    // 2^32 ms: wrapped
        {4294967295LL * 3 + 2, 4294967295u},      // the last before the wrap
        {9000000000000000LL, 3000000000000000ULL % 4294967296ULL}, // no overflow
    };
    for (const auto& c : cases)
    {
        counterTicks = c.ticks;
        EXPECT_EQ(ReadTickCount(), c.milliseconds) << c.ticks;
    }
    SetPerformanceCounterSource(nullptr, 1000);
}

TEST(Clock, WallSecondsCountFromTheEpochInUtc)
{
    // The cases cover a leap day, the first second beyond a signed 32-bit count and a time before
    // 1970, which must come out negative.
    SetUtcTimeSource(&SteppedUtc);
    const struct
    {
        UtcTime time;
        std::int64_t seconds;
    } cases[] = {
        {UtcTime{1970, 1, 1, 0, 0, 0}, 0},
        {UtcTime{2000, 2, 29, 12, 0, 1}, 951825601},
        {UtcTime{2038, 1, 19, 3, 14, 8}, 2147483648LL},
        {UtcTime{1969, 12, 31, 23, 59, 59}, -1},
    };
    for (const auto& c : cases)
    {
        utcNow = c.time;
        EXPECT_EQ(ReadWallSeconds(), c.seconds) << c.time.year;
    }
    SetUtcTimeSource(nullptr);
    const std::int64_t now = ReadWallSeconds();
    // One second of difference is allowed because the second may turn between the two reads.
    EXPECT_LE(std::abs(now - static_cast<std::int64_t>(std::time(nullptr))), 1);
}

TEST(DebugOutput, EchoesUtf8ToStandardErrorOnlyWhenSwitchedOn)
{
    testing::internal::CaptureStderr();
    WriteDebugOutput(u"silent\n");
    SetDebugOutputEcho(true);
    WriteDebugOutput(u"A\x00E4\x20AC\xD83D\xDE00\xDC00\n");
    WriteDebugOutput(nullptr);
    SetDebugOutputEcho(false);
    WriteDebugOutput(u"silent again\n");
    // The units become one, two, three and four bytes, the last from a surrogate pair. The lone
    // DC00 turns into U+FFFD (EF BF BD), and the null text adds nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\n");
}

} // namespace

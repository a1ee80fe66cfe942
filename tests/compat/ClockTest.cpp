/*
 * Checks the clock readers and the debug text output. The clock tests first compare the system
 * sources with the C library's time, then install fixed functions in their place and take them out
 * again with null. The installed sources are shared by all readers, so the test that sets them
 * also restores them.
 */
#include "compat/Clock.h"
#include "compat/DebugOutput.h"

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

TEST(Clock, SystemCounterIsMonotonicNanoseconds)
{
    EXPECT_EQ(ReadPerformanceFrequency(), 1000000000);
    const std::int64_t first = ReadPerformanceCounter();
    std::int64_t later = first;
    // Spins until the counter changes at all, so a step backwards also ends the loop and then
    // fails the comparison below.
    while (later == first)
        later = ReadPerformanceCounter();
    EXPECT_GT(later, first);
    EXPECT_NE(first, 0);
}

TEST(Clock, SystemUtcTimeIsTheBrokenDownWallClock)
{
    const std::time_t before = std::time(nullptr);
    const UtcTime now = ReadUtcTime();
    const std::time_t after = std::time(nullptr);

    std::tm broken{};
    broken.tm_year = now.year - 1900;
    broken.tm_mon = now.month - 1;
    broken.tm_mday = now.day;
    broken.tm_hour = now.hour;
    broken.tm_min = now.minute;
    broken.tm_sec = now.second;
    // timegm reads the fields as UTC, where mktime would apply the local time zone.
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
    SetPerformanceCounterSource(&FixedCounter, 1000);
    SetUtcTimeSource(&FixedUtc);
    EXPECT_EQ(ReadPerformanceCounter(), 42);
    EXPECT_EQ(ReadPerformanceFrequency(), 1000);
    const UtcTime fixed = ReadUtcTime();
    EXPECT_EQ(fixed.year, 1999);
    EXPECT_EQ(fixed.second, 58);

    SetPerformanceCounterSource(&FixedCounter, 0);
    EXPECT_EQ(ReadPerformanceFrequency(), 1); // never a division by zero

    // A null source brings the system counter back together with its own frequency; the 1000
    // passed here is ignored.
    SetPerformanceCounterSource(nullptr, 1000);
    SetUtcTimeSource(nullptr);
    EXPECT_EQ(ReadPerformanceFrequency(), 1000000000);
    EXPECT_NE(ReadPerformanceCounter(), 42);
    EXPECT_NE(ReadUtcTime().year, 1999);
}

TEST(DebugOutput, EchoesUtf8ToStandardErrorOnlyWhenSwitchedOn)
{
    testing::internal::CaptureStderr();
    WriteDebugOutput(u"silent\n");
    SetDebugOutputEcho(true);
    // One, two, three and four byte characters: the pair D83D DE00 joins into F0 9F 98 80, and the
    // lone DC00 becomes the replacement character EF BF BD.
    WriteDebugOutput(u"A\x00E4\x20AC\xD83D\xDE00\xDC00\n");
    WriteDebugOutput(nullptr);
    SetDebugOutputEcho(false);
    WriteDebugOutput(u"silent again\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\n");
}

} // namespace

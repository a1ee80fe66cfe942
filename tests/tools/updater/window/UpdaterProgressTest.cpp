/*
 * Checks the lines and figures shown during a download: packets, version, remaining time with size
 * and speed, and the bar. The labels come from UpdaterText, so the fixture sets German before a
 * test and the built-in texts after it. Seconds and bytes are passed in, so no clock or download
 * is needed.
 */
#include "tools/updater/window/UpdaterProgress.h"
#include "tools/updater/window/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace Fm3;

namespace
{

constexpr std::int64_t KiB = 1024;
// 64 bits wide, so that 3 * 1024 * MiB, above 2^31, does not overflow.
constexpr std::int64_t MiB = 1024 * KiB;

class UpdaterProgressTest : public ::testing::Test
{
protected:
    void SetUp() override { InitLanguage("de", BuiltInStringTables()); }
    void TearDown() override { InitLanguage("", {}); }
};

TEST_F(UpdaterProgressTest, TheGermanTextsOfTheDownloads)
{
    // The packet's index counts from 0 and is shown from 1.
    EXPECT_EQ(
        UpdaterProgress::PacketStatus(UpdaterText(TextPackets), 2, 1000 * KiB, 0, "r42_patch.gar", 300 * KiB),
        "Pakete 2, 1000 KB\n1, r42_patch.gar, 300 KB");
    EXPECT_EQ(UpdaterProgress::CheckingStatus(UpdaterText(TextCheckingVersion), 41), "Überprüfe Version\n41");
    // Version 0 shows no number, but the line break stays.
    EXPECT_EQ(UpdaterProgress::CheckingStatus(UpdaterText(TextCheckingVersion), 0), "Überprüfe Version\n");

    struct Case
    {
        std::int64_t seconds;
        std::int64_t done;
        std::int64_t total;
        const char* info;
    };
    // The remaining time is seconds * total / done - seconds + 1: 10 s for 250 of 1000 KB gives 40
    // - 10 + 1 = 31.
    const Case cases[] = {
        {10, 250 * KiB, 1000 * KiB, "Restzeit 0:31\n250 KB, 25 KB/s"},
        // s * total passes 2^31 here.
        {100, 100 * MiB, 400 * MiB, "Restzeit 5:01\n102400 KB, 1024 KB/s"},
        // Sizes beyond 4 GiB.
        {1000, 3 * 1024 * MiB, 6 * 1024 * MiB, "Restzeit 16:41\n3145728 KB, 3145 KB/s"},
        // Nothing done yet: the elapsed time.
        {65, 0, 1000 * KiB, "Restzeit 1:05\n0 KB, 0 B/s"},
        // Up to 2000 bytes a second in B/s; no second elapsed counts as one.
        {1, 2000, 4000, "Restzeit 0:02\n1 KB, 2000 B/s"},
        {0, 2001, 4000, "Restzeit 0:01\n1 KB, 1 KB/s"},
        // More done than announced, or a negative total: not below 0.
        {10, 2000 * KiB, 1000 * KiB, "Restzeit 0:00\n2000 KB, 200 KB/s"},
        {10, 100, -5, "Restzeit 0:00\n0 KB, 10 B/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdaterProgress::Info(UpdaterText(TextRemain), c.seconds, c.done, c.total), c.info)
            << c.seconds << " s, " << c.done << " of " << c.total;
}

TEST_F(UpdaterProgressTest, TheBarShowsAtMostItsTotalInFiguresOfItsWidget)
{
    struct Case
    {
        std::int64_t done;
        std::int64_t total;
        int shownDone;
        int shownTotal;
    };
    // Done is held between 0 and the total. Large figures are both divided by 1000, not 1024,
    // which keeps their ratio and fits an int: 8589934592 bytes become 8589934.
    const Case cases[] = {
        {250, 1000, 250, 1000},
        {1500, 1000, 1000, 1000},
        {-3, 1000, 0, 1000},
        {1000, 0, 0, 0},
        {250 * MiB, 1000 * MiB, 262144, 1048576},
        {5 * 1024 * MiB, 8 * 1024 * MiB, 5368709, 8589934},
    };
    for (const Case& c : cases)
    {
        // No row expects -1, so a figure left unwritten fails.
        int done = -1;
        int total = -1;
        UpdaterProgress::BarFigures(c.done, c.total, done, total);
        EXPECT_EQ(done, c.shownDone) << c.done << " of " << c.total;
        EXPECT_EQ(total, c.shownTotal) << c.done << " of " << c.total;
    }
}

} // namespace

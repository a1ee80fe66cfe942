/*
 * Checks how FmFullscreen gathers, filters, searches and switches screen modes, with a table
 * standing in for the display. A test builds a ListedDriver first and an FmFullscreen over it; the
 * list asks the driver for modes by index and sends mode changes back to it, where they are
 * recorded. Results are compared as strings made by Text, and messages through a captured log.
 * DebugLog changes the level of the process-wide log category while it lives, so it belongs in the
 * scope whose lines are looked at.
 */
#include "engine/platform/CapturedLog.h"

#include "engine/foundation/log/LogCategory.h"
#include "engine/platform/display/FmFullscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// The log lines written while it lives, debug lines included.
class DebugLog : public CapturedLog
{
public:
    // The old level is read in the initialiser, before the body raises it to 3. The destructor
    // puts it back, so that later tests in the same process log as before.
    DebugLog() : level(DefaultLogCategory.GetLevel()) { DefaultLogCategory.SetLevel(3); }
    ~DebugLog() { DefaultLogCategory.SetLevel(level); }

private:
    int level;
};

// A display driver that lists the modes given ({width, height, bits,
// refresh}) and records the changes asked of it.
class ListedDriver : public FmFullscreen::Driver
{
public:
    explicit ListedDriver(std::vector<std::vector<int>> list) : list(std::move(list)) {}

    // An index past the last row answers false, which is how the end of the list is told. A row
    // {800, 600, 32, 75} becomes the mode 800, 600, 0, 32, 75: the full-screen flag is handed over
    // as 0, so the 1 the tests expect from GetModes is set by FmFullscreen.
    bool GetMode(int index, DisplayMode& mode) override
    {
        if (index < 0 || index >= static_cast<int>(list.size()))
            return false;
        const std::vector<int>& m = list[index];
        mode = DisplayMode{m[0], m[1], 0, m[2], m[3]};
        return true;
    }
    // The request is recorded whatever the answer is, so a refused change can be seen too.
    // FmFullscreen takes 0 as success; the test of a failed switch answers -2.
    int ChangeMode(const DisplayMode& mode) override
    {
        changes.push_back(mode);
        return answer;
    }

    std::vector<std::vector<int>> list;
    std::vector<DisplayMode> changes;
    int answer = 0;
};

// The order is size, full-screen flag, depth, rate. A search that finds nothing gives the mode of
// zeros, which reads "0x0 0 0 0".
std::string Text(const DisplayMode& m)
{
    return std::to_string(m.width) + "x" + std::to_string(m.height) + " " + std::to_string(m.fullscreen) + " " +
           std::to_string(m.colorDepth) + " " + std::to_string(m.refreshRate);
}

// A screen with two sizes at 16 and 32 bits and a few rates.
const std::vector<std::vector<int>> Screen = {
    {800, 600, 16, 56},  {800, 600, 16, 60},  {800, 600, 32, 60},  {800, 600, 32, 75},  {800, 600, 32, 85},
    {1024, 768, 32, 43}, {1024, 768, 32, 60}, {1024, 768, 32, 70}, {1024, 768, 32, 60}, {1024, 768, 8, 60},
    {1024, 768, 15, 60}, {1024, 768, 24, 60},
};

} // namespace

TEST(FmFullscreen, KeepsTheModesOfAtLeast640x480InTheDriversOrder)
{
    CapturedLog log;
    ListedDriver driver({{320, 200, 32, 60}, {800, 600, 32, 75}, {640, 400, 32, 60}, {640, 480, 16, 60}});
    FmFullscreen list(driver);
    // The lower bound holds for both sides: 640x400 is wide enough but too low and goes, while
    // 640x480 lies exactly on the bound and stays.
    ASSERT_EQ(list.GetModes().size(), 2u);
    EXPECT_EQ(Text(list.GetModes()[0]), "800x600 1 32 75");
    EXPECT_EQ(Text(list.GetModes()[1]), "640x480 1 16 60");
    EXPECT_TRUE(log.Has("Enumerating screen modes")) << log.All();
}

TEST(FmFullscreen, WithoutAnyUsableModeItOffers640x480)
{
    // First a driver with no modes at all, then one whose modes are all too small. Both must end
    // in the same single fallback mode.
    for (const auto& listed : {std::vector<std::vector<int>>{}, {{320, 240, 32, 60}, {640, 400, 16, 70}}})
    {
        ListedDriver driver(listed);
        FmFullscreen list(driver);
        ASSERT_EQ(list.GetModes().size(), 1u);
        EXPECT_EQ(Text(list.GetModes()[0]), "640x480 1 32 60");
    }
}

TEST(FmFullscreen, FindModePicksTheHighestRateUpToTheLimit)
{
    ListedDriver driver(Screen);
    FmFullscreen list(driver);
    struct Case
    {
        int width, height, bits, refresh;
        const char* found;
    };
    // At 800x600 and 32 bits the screen has 60, 75 and 85 Hz, so a limit of 80 gives 75 and one of
    // 200 gives 85. A limit of 50 is raised to 60; taken as it is, it would shut out both 16-bit
    // rates, 56 and 60.
    const Case cases[] = {
        {800, 600, 32, 0, "800x600 1 32 60"},   // 0: at most 60 Hz
        {800, 600, 32, 85, "800x600 1 32 85"},  // offered
        {800, 600, 32, 80, "800x600 1 32 75"},  // the next lower
        {800, 600, 32, 200, "800x600 1 32 85"}, // the highest there is
        {800, 600, 0, 0, "800x600 1 16 60"},    // bits 0 counts as 16
        {800, 600, 16, 50, "800x600 1 16 60"},  // the limit never below 60
        {1024, 768, 32, 0, "1024x768 1 32 60"},
        {1024, 768, 32, 72, "1024x768 1 32 70"},
        {1024, 768, 16, 0, "0x0 0 0 0"},        // no such depth
        {640, 480, 32, 60, "0x0 0 0 0"},        // no such size
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Text(list.FindMode(c.width, c.height, true, c.bits, c.refresh)), c.found)
            << c.width << "x" << c.height << " " << c.bits << " " << c.refresh;
        // The full-screen flag is not looked at.
        EXPECT_EQ(Text(list.FindMode(c.width, c.height, false, c.bits, c.refresh)), c.found);
    }
}

TEST(FmFullscreen, FindModeTakesTheLaterOfTwoEqualModesAndLogsEachBetterOne)
{
    CapturedLog log;
    ListedDriver driver({{800, 600, 32, 60}, {800, 600, 32, 50}, {800, 600, 32, 60}});
    FmFullscreen list(driver);
    // Only lines logged from here on are counted, so those from building the list cannot change
    // the result.
    const std::size_t before = log.lines.size();
    const DisplayMode found = list.FindMode(800, 600, true, 32, 0);
    EXPECT_EQ(Text(found), "800x600 1 32 60");
    int lines = 0;
    for (std::size_t i = before; i < log.lines.size(); ++i)
        lines += log.lines[i] == "||FmFullscreen: mode found";
    // The limit 0 stands for 60 Hz. The first mode is taken, the 50 Hz one is no better, and the
    // second 60 Hz one replaces its equal: two lines. A search that took only higher rates would
    // log one.
    EXPECT_EQ(lines, 2);
}

TEST(FmFullscreen, SetModeSwitchesOnlyToListedModes)
{
    ListedDriver driver(Screen);
    FmFullscreen list(driver);
    struct Case
    {
        DisplayMode mode;
        bool supported;
    };
    const Case cases[] = {
        {{800, 600, 1, 32, 75}, true},
        {{800, 600, 0, 32, 75}, true},   // the flag is not part of the match
        {{801, 600, 1, 32, 75}, false},  // height, bits and rate of listed modes
        {{800, 768, 1, 32, 60}, false},  // width and height of different modes
        {{800, 600, 1, 24, 60}, false},  // no such depth
        {{1024, 768, 1, 32, 75}, false}, // no such rate
    };
    for (const Case& c : cases)
    {
        // A new log for each case, so that a line from an earlier case cannot satisfy the checks
        // of this one.
        DebugLog log;
        // The driver is shared by all cases, so its record is emptied before the next switch.
        driver.changes.clear();
        EXPECT_EQ(list.IsModeSupported(c.mode), c.supported) << Text(c.mode);
        EXPECT_EQ(list.SetMode(c.mode), c.supported) << Text(c.mode);
        if (c.supported)
        {
            ASSERT_EQ(driver.changes.size(), 1u);
            // The mode must reach the driver unchanged, its flag included: the case with flag 0
            // arrives with 0.
            EXPECT_EQ(Text(driver.changes[0]), Text(c.mode));
            const std::string set = "setting fullscreen mode: " + std::to_string(c.mode.width) + "x" +
                                    std::to_string(c.mode.height) + ", " + std::to_string(c.mode.colorDepth) + ", " +
                                    std::to_string(c.mode.refreshRate);
            EXPECT_TRUE(log.Has(set)) << log.All();
            EXPECT_TRUE(log.Has("changing display settings returned 0")) << log.All();
            EXPECT_TRUE(log.Has("display mode change successful")) << log.All();
        }
        else
        {
            // An unlisted mode is turned down before the driver is asked.
            EXPECT_TRUE(driver.changes.empty());
            EXPECT_TRUE(log.Has("display mode not supported")) << log.All();
        }
    }
}

TEST(FmFullscreen, AFailedSwitchIsReported)
{
    DebugLog log;
    ListedDriver driver(Screen);
    // The mode asked for below is listed, so the failure can only come from the driver's answer,
    // and the message differs from that of an unsupported mode.
    driver.answer = -2;
    FmFullscreen list(driver);
    EXPECT_FALSE(list.SetMode(DisplayMode{800, 600, 1, 32, 60}));
    EXPECT_TRUE(log.Has("changing display settings returned -2")) << log.All();
    EXPECT_TRUE(log.Has("display mode could not be set")) << log.All();
}

TEST(FmFullscreen, ResolutionsRatesAndDepths)
{
    ListedDriver driver(Screen);
    FmFullscreen list(driver);
    std::vector<DisplayMode> sizes;
    list.GetResolutions(sizes);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].width, 800);
    EXPECT_EQ(sizes[0].height, 600);
    // A resolution stands for a size alone, so depth and rate are 0 rather than those of the first
    // mode of that size.
    EXPECT_EQ(sizes[0].colorDepth, 0);
    EXPECT_EQ(sizes[0].refreshRate, 0);
    EXPECT_EQ(sizes[1].width, 1024);

    // Rates are gathered over all depths: 56 exists only at 16 bits, 75 and 85 only at 32, and 60
    // at both but is listed once.
    EXPECT_EQ(list.GetRefreshRates(800, 600), (std::vector<int>{56, 60, 75, 85}));
    EXPECT_EQ(list.GetRefreshRates(1024, 768), (std::vector<int>{60, 70})); // 43 Hz dropped
    EXPECT_EQ(list.GetDepths(800, 600), (std::vector<int>{16, 32}));
    // Depths keep the order in which the driver first names them and are not sorted, so 32 comes
    // before 24.
    EXPECT_EQ(list.GetDepths(1024, 768), (std::vector<int>{32, 24})); // 8 and 15 dropped
    EXPECT_TRUE(list.GetRefreshRates(640, 480).empty());
}

TEST(FmFullscreen, ASizeListedAgainLaterGivesOneResolution)
{
    // Consecutive modes differing only in refresh, and a size coming back
    // after another one.
    ListedDriver driver({{800, 600, 32, 60}, {800, 600, 32, 75}, {1024, 768, 32, 60}, {800, 600, 16, 60}});
    FmFullscreen list(driver);
    std::vector<DisplayMode> sizes;
    list.GetResolutions(sizes);
    // Comparing a mode with just the one before it would merge the first two rows but add 800x600
    // a third time at the end.
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(Text(sizes[0]), "800x600 1 0 0");
    EXPECT_EQ(Text(sizes[1]), "1024x768 1 0 0");
}

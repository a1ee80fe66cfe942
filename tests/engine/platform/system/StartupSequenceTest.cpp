/*
 * Checks how StartupSequence reads log settings from a command line and what it logs about them.
 * The thresholds are read back from the categories and the messages from a captured log, where the
 * value after -magic must appear as asterisks.
 */
#include "engine/platform/CapturedLog.h"

#include "engine/foundation/log/LogCategory.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/platform/system/StartupSequence.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace Fm3;

// First: the test below raises every category for the rest of the process.
TEST(StartupSequence, ServiceCategoriesExistFromTheStart)
{
    struct Case
    {
        const char* name;
        LogCategory* category;
        int threshold;
    } cases[] = {
        {"sound", &SoundLogCategory, 1},
        {"video", &VideoLogCategory, 1},
        {"network", &NetworkLogCategory, 1},
        {"texture", &TextureLogCategory, 2},
        {"imageloader", &ImageLoaderLogCategory, 2},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogCategory::Find(c.name), c.category) << c.name;
        EXPECT_EQ(c.category->GetLevel(), c.threshold) << c.name;
    }
}

TEST(StartupSequence, LogsTheRunAndAppliesLogThresholds)
{
    LogCategory quiet("startuptest_quiet", 0);
    LogCategory named("startuptest_named", 1);
    LogCategory loud("startuptest_loud", 3);
    CapturedLog log;

    // A log level only ever raises: 2 lifts quiet from 0 and leaves loud at 3. Being listed raises
    // named from 1 to 3, and the quoted name is looked up without its quotes.
    StartupSequence("game -loglevel 2 -logcategory startuptest_named,,\"nosuch\" -magic 0123abcd");
    EXPECT_EQ(quiet.GetLevel(), 2);
    EXPECT_EQ(named.GetLevel(), 3);
    EXPECT_EQ(loud.GetLevel(), 3);
    EXPECT_TRUE(log.Has("logcategory nosuch not found")) << log.All();
    EXPECT_TRUE(
        log.Has("command line game -loglevel 2 -logcategory startuptest_named,,\"nosuch\" -magic ********"))
        << log.All();

    // The start line comes once per run; the rest on every call.
    StartupSequence("game -loglevel -1 -logcategory");
    // Neither the -1 nor a -logcategory without a value changes what the first call set.
    EXPECT_EQ(quiet.GetLevel(), 2);
    EXPECT_TRUE(log.Has("command line game -loglevel -1 -logcategory")) << log.All();
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "||=======Starting System========"), 1);
}

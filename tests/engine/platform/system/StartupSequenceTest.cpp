#include "engine/platform/CapturedLog.h"

#include "engine/foundation/log/LogCategory.h"
#include "engine/platform/system/StartupSequence.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace Fm3;

TEST(StartupSequence, LogsTheRunAndAppliesLogThresholds)
{
    LogCategory quiet("startuptest_quiet", 0);
    LogCategory named("startuptest_named", 1);
    LogCategory loud("startuptest_loud", 3);
    CapturedLog log;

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
    EXPECT_EQ(quiet.GetLevel(), 2);
    EXPECT_TRUE(log.Has("command line game -loglevel -1 -logcategory")) << log.All();
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "||=======Starting System========"), 1);
}

#include "compat/os/TerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace Fm3;

TEST(TerminationSignals, EitherSignalOnlySetsTheFlagWhileInstalled)
{
    for (int signal : {SIGINT, SIGTERM})
    {
        InstallTerminationSignals();
        EXPECT_FALSE(IsTerminationRequested());
        ASSERT_EQ(std::raise(signal), 0);
        // Still running: the handler only recorded the request.
        EXPECT_TRUE(IsTerminationRequested()) << signal;
        RemoveTerminationSignals();
    }

    // A new install starts without a request.
    InstallTerminationSignals();
    EXPECT_FALSE(IsTerminationRequested());
    RemoveTerminationSignals();

    // Removed: the earlier handler is back.
    std::signal(SIGTERM, SIG_IGN);
    InstallTerminationSignals();
    RemoveTerminationSignals();
    struct sigaction current = {};
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
}

TEST(TerminationSignals, NestedInstallsKeepTheRequestAndTheHandlersUntilTheLastRemove)
{
    std::signal(SIGTERM, SIG_IGN);
    InstallTerminationSignals(); // the program's, first thing
    ASSERT_EQ(std::raise(SIGTERM), 0);

    // A frame loop that installs after the request still sees it.
    InstallTerminationSignals();
    EXPECT_TRUE(IsTerminationRequested());
    RemoveTerminationSignals();

    // After the loop's remove the program's handler stays: a signal in the
    // program's end is recorded and does not end the process.
    EXPECT_TRUE(IsTerminationRequested());
    ASSERT_EQ(std::raise(SIGINT), 0);
    struct sigaction current = {};
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_NE(current.sa_handler, SIG_IGN);
    EXPECT_NE(current.sa_handler, SIG_DFL);

    RemoveTerminationSignals();
    EXPECT_FALSE(IsTerminationRequested());
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    // One remove too many changes nothing.
    RemoveTerminationSignals();
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
}

// A program whose end hangs after a request (a thread stuck where no poll
// is) ends at the deadline with its line and the signal's status; one whose
// last remove came in time is left alone.
TEST(TerminationSignalsDeathTest, ARequestNotFollowedByTheEndEndsTheProcessAtTheDeadline)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallTerminationSignals();
            SetTerminationDeadline(1);
            std::raise(SIGINT);
            for (;;)
                pause();
        },
        testing::ExitedWithCode(128 + SIGINT),
        ": did not end within 1 s of the request to end it; ended at once\n");
    EXPECT_EXIT(
        {
            InstallTerminationSignals();
            SetTerminationDeadline(1);
            std::raise(SIGTERM);
            RemoveTerminationSignals();
            usleep(1300 * 1000);
            _exit(7);
        },
        testing::ExitedWithCode(7), "");
}

#include "compat/os/TerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>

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

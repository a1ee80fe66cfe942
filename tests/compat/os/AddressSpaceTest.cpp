#include "compat/os/AddressSpace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Fm3;

// What is left below a limit is the limit less what the process maps;
// without a limit nothing is counted as short.
TEST(AddressSpace, WhatIsLeftIsTheLimitLessWhatTheProcessMaps)
{
    struct rlimit own;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &own), 0);
    if (own.rlim_cur == RLIM_INFINITY)
    {
        EXPECT_EQ(AddressSpace::Limit(), 0u);
        EXPECT_EQ(AddressSpace::Left(), UINT64_MAX);
    }
    const std::uint64_t used = AddressSpace::Used();
    // At least the program and its stack.
    EXPECT_GT(used, 1u << 20);

    // The limits go to a child of its own, which tells by its status.
    constexpr std::uint64_t Room = 64ull << 20;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const std::uint64_t before = AddressSpace::Used();
        struct rlimit limit = own;
        limit.rlim_cur = before + Room;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
            _exit(10);
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(11);
        if (AddressSpace::Limit() != before + Room)
            _exit(12);
        // What the reading itself maps is a few pages.
        const std::uint64_t left = AddressSpace::Left();
        if (left > Room || left < Room - (1u << 20))
            _exit(13);
        // Below what the process maps: nothing left.
        limit.rlim_cur = before / 2;
        if (setrlimit(RLIMIT_AS, &limit) != 0 || AddressSpace::Left() != 0)
            _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

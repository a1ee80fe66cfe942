#include "tools/servers/MuxMissGuard.h"

#include <gtest/gtest.h>

using Fm3::MuxMissGuard;

namespace
{

// The guard on a clock of the test's own: an address's misses within the
// window are answered up to the bound, refused for the shut-out after it,
// and forgotten once their window has passed; the late requests of an
// ended session count as none for as long as its end is remembered.
class MuxMissGuardTest : public ::testing::Test
{
protected:
    // How many of count misses of the address are answered, a millisecond
    // apart.
    int Answered(std::uint32_t address, int count, Fm3::MuxSessionId first = 1000)
    {
        int answered = 0;
        for (int i = 0; i < count; ++i)
        {
            now += std::chrono::milliseconds(1);
            answered += guard.Missed(address, first + static_cast<Fm3::MuxSessionId>(i), now) ? 1 : 0;
        }
        return answered;
    }

    MuxMissGuard guard;
    MuxMissGuard::Clock::time_point now = MuxMissGuard::Clock::now();
};

} // namespace

TEST_F(MuxMissGuardTest, MissesPastTheBoundAreRefusedForTheShutOutThenAnsweredAgain)
{
    EXPECT_EQ(Answered(7, MuxMissGuard::MaxMisses + 10), MuxMissGuard::MaxMisses);
    EXPECT_EQ(Answered(8, 1), 1) << "another address is answered";
    now += MuxMissGuard::ShutOut - std::chrono::seconds(1);
    EXPECT_EQ(Answered(7, 1), 0);
    now += std::chrono::seconds(1);
    EXPECT_EQ(Answered(7, MuxMissGuard::MaxMisses + 1), MuxMissGuard::MaxMisses);
}

TEST_F(MuxMissGuardTest, MissesAreForgottenAfterTheirWindow)
{
    EXPECT_EQ(Answered(7, MuxMissGuard::MaxMisses - 1), MuxMissGuard::MaxMisses - 1);
    now += MuxMissGuard::Window;
    EXPECT_EQ(Answered(7, MuxMissGuard::MaxMisses), MuxMissGuard::MaxMisses);
}

TEST_F(MuxMissGuardTest, TheLateRequestsOfAnEndedSessionCountAsNoMiss)
{
    guard.Ended(42, now);
    for (int i = 0; i < 3 * MuxMissGuard::MaxMisses; ++i)
        EXPECT_TRUE(guard.Missed(7, 42, now)) << i;
    EXPECT_EQ(Answered(7, MuxMissGuard::MaxMisses + 1), MuxMissGuard::MaxMisses);
    // Once its end is forgotten, a request naming it is a guess like any.
    now += MuxMissGuard::ShutOut + MuxMissGuard::EndedMemory;
    EXPECT_EQ(Answered(8, MuxMissGuard::MaxMisses), MuxMissGuard::MaxMisses);
    EXPECT_FALSE(guard.Missed(8, 42, now));
}

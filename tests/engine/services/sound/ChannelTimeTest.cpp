#include "engine/services/sound/Channel.h"

#include <gtest/gtest.h>

using namespace Fm3;

// The elapsed time is kept from the second call on, and only while the
// previous time is above 0.
TEST(ChannelTimeTest, SetTimeKeepsTheTimeSinceThePreviousCall)
{
    struct Case
    {
        double time;
        double elapsed;
    };
    const Case cases[] = {{0.0, 0.0}, {1.5, 0.0}, {2.0, 0.5}, {2.0, 0.0}, {1.0, -1.0}, {4.0, 3.0}};
    Pointer<Channel> channel(new Channel());
    for (const Case& c : cases)
    {
        channel->SetTime(c.time);
        EXPECT_EQ(channel->GetElapsed(), c.elapsed) << c.time;
    }
}

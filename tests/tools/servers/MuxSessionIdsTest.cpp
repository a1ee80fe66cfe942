#include "tools/servers/MuxSessionIds.h"

#include <gtest/gtest.h>

#include <set>

using Fm3::MuxSessionId;
using Fm3::MuxSessionIds;

// An id in use is never given again: the draw goes on past every one the
// server says it holds, and what it gives is none of them.
TEST(MuxSessionIdsTest, IdsInUseAreSkippedWhenANewOneIsDrawn)
{
    ASSERT_TRUE(MuxSessionIds::Available());
    std::set<MuxSessionId> held;
    const MuxSessionId drawn = MuxSessionIds::Draw(
        [&](MuxSessionId id)
        {
            // The first five drawn are taken.
            if (held.size() < 5)
            {
                held.insert(id);
                return true;
            }
            return held.count(id) != 0;
        });
    EXPECT_EQ(held.size(), 5u);
    EXPECT_NE(drawn, 0u);
    EXPECT_LE(drawn, MuxSessionIds::Largest);
    EXPECT_EQ(held.count(drawn), 0u);
}

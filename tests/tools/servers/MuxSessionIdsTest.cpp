#include "tools/servers/MuxSessionIds.h"

#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <set>

using Fm3::MuxSessionId;
using Fm3::MuxSessionIds;

// An id is drawn again while the bits give one in use or 0 (the bit above
// the range is not the id's); with no bits to be had there is none.
TEST(MuxSessionIdsTest, IdsInUseAreSkippedWhenANewOneIsDrawn)
{
    const std::set<MuxSessionId> held = {7, 12};
    std::deque<std::uint32_t> bits = {7, 0x80000000u, 0x8000000cu, 0, 40, 41};
    const MuxSessionIds::Source source = [&](std::uint32_t& out)
    {
        if (bits.empty())
            return false;
        out = bits.front();
        bits.pop_front();
        return true;
    };
    const auto inUse = [&](MuxSessionId id) { return held.count(id) != 0; };
    EXPECT_EQ(MuxSessionIds::Draw(inUse, source), 40u);
    EXPECT_EQ(MuxSessionIds::Draw(inUse, source), 41u);
    EXPECT_EQ(MuxSessionIds::Draw(inUse, source), 0u);
    EXPECT_EQ(MuxSessionIds::Draw(inUse, [](std::uint32_t&) { return false; }), 0u);
}

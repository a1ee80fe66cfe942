#include "engine/runtime/event/EventBlocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

using namespace Fm3;

namespace
{

struct Small
{
    std::uint64_t words[3];
};
struct Shared
{
    std::uint64_t owner;
    std::uint64_t words[2];
};

using SmallBlocks = EventBlocks<Small, 4>;
using SharedBlocks = EventBlocks<Shared, 4>;

} // namespace

TEST(EventBlocks, TheStoreServesUntilFullThenTheHeapAndTakesBlocksBack)
{
    std::vector<void*> taken;
    std::set<void*> distinct;
    for (int i = 0; i < 4; ++i)
    {
        taken.push_back(SmallBlocks::Take(sizeof(Small)));
        EXPECT_TRUE(SmallBlocks::Holds(taken.back())) << i;
        distinct.insert(taken.back());
    }
    EXPECT_EQ(distinct.size(), 4u);

    // Full: the heap serves, and such a block goes back to the heap (the
    // sanitizers report a block given to the wrong one).
    void* overflow = SmallBlocks::Take(sizeof(Small));
    EXPECT_FALSE(SmallBlocks::Holds(overflow));
    EXPECT_EQ(distinct.count(overflow), 0u);
    SmallBlocks::Give(overflow);

    // A larger request (a derived kind) always comes from the heap.
    SmallBlocks::Give(taken[2]);
    void* larger = SmallBlocks::Take(sizeof(Small) + 8);
    EXPECT_FALSE(SmallBlocks::Holds(larger));
    SmallBlocks::Give(larger);

    // The block given back is the one taken next.
    EXPECT_EQ(SmallBlocks::Take(sizeof(Small)), taken[2]);
    for (void* block : taken)
        SmallBlocks::Give(block);
    SmallBlocks::Give(nullptr);
    EXPECT_EQ(SmallBlocks::Take(sizeof(Small)), taken[0]);
    SmallBlocks::Give(taken[0]);
}

TEST(EventBlocks, ThreadsNeverHoldTheSameBlockAtOnce)
{
    // Each thread marks the block it holds with its own number and checks
    // that nobody else wrote there before giving it back.
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (std::uint64_t id = 1; id <= 6; ++id)
    {
        threads.emplace_back(
            [id, &clashes]
            {
                for (int round = 0; round < 20000; ++round)
                {
                    auto* block = static_cast<Shared*>(SharedBlocks::Take(sizeof(Shared)));
                    block->owner = id;
                    std::this_thread::yield();
                    if (block->owner != id)
                        ++clashes;
                    SharedBlocks::Give(block);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
}

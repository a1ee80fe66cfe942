#include "engine/foundation/stream/StreamKeyTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// Keys spaced like objects in memory (32 bytes apart), or all landing on the
// same near place of a table of 1024 slots.
std::vector<std::uintptr_t> Keys(int count, std::uintptr_t first, std::uintptr_t step)
{
    std::vector<std::uintptr_t> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(first + step * static_cast<std::uintptr_t>(i));
    return keys;
}

// Fills the table with the keys (value = position + base), checking each is new.
template <typename Table>
void Fill(Table& table, const std::vector<std::uintptr_t>& keys, std::uint32_t base, const std::string& what)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        ASSERT_TRUE(table.Insert(keys[i], base + static_cast<std::uint32_t>(i))) << what << " key " << i;
    ASSERT_EQ(table.GetQuantity(), static_cast<int>(keys.size())) << what;
}

template <typename Table>
void ExpectFound(const Table& table, const std::vector<std::uintptr_t>& keys, std::uint32_t base,
                 const std::string& what)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        const std::uint32_t* value = table.Find(keys[i]);
        ASSERT_NE(value, nullptr) << what << " key " << i;
        EXPECT_EQ(*value, base + static_cast<std::uint32_t>(i)) << what << " key " << i;
        // The bounded look finds the same entry or none.
        const std::uint32_t* near = table.FindNear(keys[i]);
        EXPECT_TRUE(near == nullptr || near == value) << what << " key " << i;
    }
}

template <typename Table>
void ExpectGone(const Table& table, const std::vector<std::uintptr_t>& keys, const std::string& what)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_EQ(table.Find(keys[i]), nullptr) << what << " key " << i;
        EXPECT_EQ(table.FindNear(keys[i]), nullptr) << what << " key " << i;
    }
}

// A table emptied and filled again, many times, with fewer, the same or far
// more keys (the table grows) than before: only the latest filling is found,
// each key with its latest value, and a key of an earlier one enters anew.
template <typename Table>
void CheckRefilling(Table& table, const std::vector<std::uintptr_t>& before,
                    const std::vector<std::uintptr_t>& after, const std::string& what)
{
    for (int round = 0; round < 3; ++round)
    {
        const std::string at = what + " round " + std::to_string(round);
        table.RemoveAll();
        EXPECT_EQ(table.GetQuantity(), 0) << at;
        Fill(table, before, 10, at);
        ExpectFound(table, before, 10, at);
        EXPECT_FALSE(table.Insert(before[0], 99)) << at;
        EXPECT_EQ(*table.Find(before[0]), 10u) << at;

        table.RemoveAll();
        ExpectGone(table, before, at + " emptied");
        Fill(table, after, 1000, at + " refilled");
        ExpectFound(table, after, 1000, at + " refilled");
    }
}

} // namespace

TEST(StreamKeyTableTest, EmptiedTablesKeepOnlyTheirLatestFilling)
{
    struct Case
    {
        const char* what;
        std::vector<std::uintptr_t> before;
        std::vector<std::uintptr_t> after;
    };
    const std::vector<std::uintptr_t> close = Keys(600, 0x10000, 32);
    const Case cases[] = {
        {"fewer after", close, Keys(7, 0x10000 + 32 * 300, 32)},
        {"others after", close, Keys(600, 0x90000, 32)},
        {"grown after", Keys(40, 0x10000, 96), Keys(20000, 0x10000 + 48, 96)},
        {"crowded before", Keys(200, 32, 1024 * 32), close},
        {"crowded after", close, Keys(200, 64, 1024 * 32)},
    };
    for (const Case& c : cases)
    {
        StreamKeyTable<std::uintptr_t, 5> near;
        CheckRefilling(near, c.before, c.after, std::string("near, ") + c.what);
        StreamKeyTable<std::uintptr_t> scattered;
        CheckRefilling(scattered, c.before, c.after, std::string("scattered, ") + c.what);
    }
}

TEST(StreamKeyTableTest, CrowdedKeysScatterUntilEmptied)
{
    // Keys on one near place turn the table to scattered places; emptying
    // it gives near places back to the next keys, found as before.
    StreamKeyTable<std::uintptr_t, 5> table;
    const std::vector<std::uintptr_t> crowded = Keys(200, 32, 1024 * 32);
    Fill(table, crowded, 0, "crowded");
    EXPECT_TRUE(table.IsScattered());
    ExpectFound(table, crowded, 0, "crowded");
    table.RemoveAll();
    EXPECT_FALSE(table.IsScattered());
    const std::vector<std::uintptr_t> close = Keys(300, 0x4000, 64);
    Fill(table, close, 5, "close");
    EXPECT_FALSE(table.IsScattered());
    ExpectFound(table, close, 5, "close");
    ExpectGone(table, crowded, "crowded after emptying");
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_FALSE(table.Insert(0, 1));
}

TEST(StreamKeyTableTest, TheBoundedLookFindsKeysNearTheirPlace)
{
    // Keys about an object apart each take their own near place: all are
    // found at once. Ten keys on one place form a run: the first is found,
    // the last only by the full look-up.
    StreamKeyTable<std::uintptr_t, 5> table;
    const std::vector<std::uintptr_t> close = Keys(500, 0x20000, 48);
    Fill(table, close, 0, "close");
    for (std::size_t i = 0; i < close.size(); ++i)
    {
        const std::uint32_t* near = table.FindNear(close[i]);
        ASSERT_NE(near, nullptr) << "close key " << i;
        EXPECT_EQ(*near, static_cast<std::uint32_t>(i)) << "close key " << i;
    }
    table.RemoveAll();
    const std::vector<std::uintptr_t> run = Keys(10, 0x40000, 1 << 20);
    Fill(table, run, 7, "run");
    EXPECT_FALSE(table.IsScattered());
    ExpectFound(table, run, 7, "run");
    ASSERT_NE(table.FindNear(run.front()), nullptr);
    EXPECT_EQ(*table.FindNear(run.front()), 7u);
    EXPECT_EQ(table.FindNear(run.back()), nullptr);
    ExpectGone(table, close, "close after emptying");
    EXPECT_EQ(table.FindNear(0), nullptr);
}

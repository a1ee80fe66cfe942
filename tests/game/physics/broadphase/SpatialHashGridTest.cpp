#include "game/physics/broadphase/SpatialHashGrid.h"
#include "engine/foundation/LineCapture.h"
#include "game/physics/body/CollisionProxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Fm3;

namespace
{

// A proxy with a box and nothing else.
std::unique_ptr<CollisionProxy> BoxProxy(float x0, float y0, float z0, float x1, float y1, float z1)
{
    auto proxy = std::make_unique<CollisionProxy>(nullptr);
    const float box[6] = {x0, y0, z0, x1, y1, z1};
    for (int i = 0; i < 6; ++i)
        proxy->box[i] = box[i];
    return proxy;
}

std::vector<CollisionProxy*> Entries(const SpatialHashGrid& grid, int slot)
{
    std::vector<CollisionProxy*> entries;
    for (int i = 0; i < grid.GetSlotQuantity(slot); ++i)
        entries.push_back(grid.GetSlotEntry(slot, i));
    return entries;
}

std::vector<CollisionProxy*> Listed(const Array<CollisionProxy*>& candidates)
{
    std::vector<CollisionProxy*> listed;
    for (int i = 0; i < candidates.GetQuantity(); ++i)
        listed.push_back(candidates[i]);
    return listed;
}

} // namespace

TEST(SpatialHashGrid, CellsFloorTheSinglePrecisionProduct)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float cellSize;
        float x;
        bool placed;
        int cell;
    } cases[] = {
        {2.0f, 2.0f, true, 1},   // on a boundary: the upper cell
        {2.0f, -0.1f, true, -1}, // negative coordinates floor downwards
        {2.0f, -2.0f, true, -1},         {2.0f, 1.9999999f, true, 0},
        {2.0f, 0.0f, true, 0},           {1.0f, -2147483648.0f, true, std::numeric_limits<int>::min()},
        {1.0f, 2147483648.0f, false, 0}, // one beyond the largest int
        {1.0f, 1e30f, false, 0},         {1.0f, -1e30f, false, 0},
        {1.0f, nan, false, 0},           {2.0f, inf, false, 0},
        {2.0f, -inf, false, 0},
    };
    for (const auto& c : cases)
    {
        SpatialHashGrid grid(15, c.cellSize);
        int cell = 12345;
        EXPECT_EQ(grid.GetCell(c.x, cell), c.placed) << c.x;
        EXPECT_EQ(cell, c.placed ? c.cell : 12345) << c.x;
    }
}

TEST(SpatialHashGrid, SlotsFoldCellsWithShiftAndAddInTwosComplement)
{
    SpatialHashGrid fine(18, 1.0f);
    SpatialHashGrid coarse(15, 2.0f);
    EXPECT_EQ(fine.GetTableSize(), 262144);
    EXPECT_EQ(coarse.GetTableSize(), 32768);
    const struct
    {
        const SpatialHashGrid* grid;
        int cx, cy, cz;
        int slot;
    } cases[] = {
        {&fine, 1, 1, 1, 4161},    // 1 + (1 << 6) + (1 << 12)
        {&fine, -1, 0, 0, 262143}, // all ones, masked
        {&fine, 0, 0, 64, 0},      // (64 << 12) leaves the table
        {&coarse, 1, 1, 1, 1057},  // 1 + (1 << 5) + (1 << 10)
        {&coarse, 32, 0, 0, 32},
        {&coarse, 0, 1, 0, 32}, // another cell in the same slot
        // Overflowing shifts wrap: (0 - 32 - 1024) & 32767.
        {&coarse, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1, 31712},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.grid->GetSlot(c.cx, c.cy, c.cz), c.slot) << c.cx << " " << c.cy << " " << c.cz;
}

TEST(SpatialHashGrid, ABoxIsStoredInTheSlotOfEveryCellItCovers)
{
    SpatialHashGrid grid(15, 2.0f);
    auto point = BoxProxy(2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f);
    grid.Insert(point.get(), nullptr);
    EXPECT_EQ(grid.GetOccupiedCount(), 1); // cell (1, 1, 1) only
    EXPECT_EQ(Entries(grid, grid.GetSlot(1, 1, 1)), std::vector<CollisionProxy*>{point.get()});

    // Cells -1 to 1 along x, 0 and 1 along y.
    auto spanning = BoxProxy(-0.1f, 0.0f, 0.0f, 2.0f, 3.9f, 0.0f);
    grid.Insert(spanning.get(), nullptr);
    EXPECT_EQ(grid.GetOccupiedCount(), 1 + 3 * 2);
    for (int cx = -1; cx <= 1; ++cx)
    {
        for (int cy = 0; cy <= 1; ++cy)
            EXPECT_EQ(Entries(grid, grid.GetSlot(cx, cy, 0)), std::vector<CollisionProxy*>{spanning.get()});
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(spanning->insertedBox[i], spanning->box[i]);
}

// The box's six coordinates take their cells together: each must land on
// the cell GetCell gives it, along every axis.
TEST(SpatialHashGrid, ABoxCoversTheCellsOfItsCoordinatesAlongEveryAxis)
{
    const struct
    {
        float cellSize;
        float low;
        float high;
    } cases[] = {
        {2.0f, -0.1f, 0.0f},
        {2.0f, -2.0f, -2.0f},
        {2.0f, 1.9999999f, 2.0f},
        {1.0f, -0.0f, 0.0f},
        {3.0f, -3.0f, 2.9999998f},
        {0.1f, 0.3f, 0.7f},
        {0.5f, -1.25f, -0.75f},
        {0.7f, -5.6f, -4.2f},
        {1.0f, -2147483648.0f, -2147483520.0f}, // from the least int
        {1.0f, 2147483520.0f, 2147483520.0f},   // the largest float below 2^31
    };
    for (int axis = 0; axis < 3; ++axis)
    {
        for (const auto& c : cases)
        {
            SpatialHashGrid grid(15, c.cellSize);
            float box[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
            box[axis] = c.low;
            box[axis + 3] = c.high;
            auto proxy = BoxProxy(box[0], box[1], box[2], box[3], box[4], box[5]);
            grid.Insert(proxy.get(), nullptr);
            int low = 0, high = 0;
            ASSERT_TRUE(grid.GetCell(c.low, low) && grid.GetCell(c.high, high));
            std::set<int> slots;
            for (std::int64_t cell = low; cell <= high; ++cell)
            {
                int cells[3] = {0, 0, 0};
                cells[axis] = static_cast<int>(cell);
                const int slot = grid.GetSlot(cells[0], cells[1], cells[2]);
                slots.insert(slot);
                EXPECT_FALSE(Entries(grid, slot).empty()) << axis << " " << c.low << " cell " << cell;
            }
            EXPECT_EQ(grid.GetOccupiedCount(), static_cast<int>(slots.size())) << axis << " " << c.low;
        }
    }
}

TEST(SpatialHashGrid, CandidatesAreOverlappingEntriesInOrderOfFirstDiscovery)
{
    SpatialHashGrid grid(15, 2.0f);
    // upper sits in cell (0, 0, 1), lower in (0, 0, 0); far shares lower's
    // slot through cell (-32, 1, 0) but its box lies elsewhere; touching only
    // meets the query box at x = 1.5.
    auto upper = BoxProxy(0.5f, 0.5f, 2.5f, 1.0f, 1.0f, 3.0f);
    auto lower = BoxProxy(0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f);
    auto far = BoxProxy(-63.5f, 2.5f, 0.5f, -63.0f, 3.0f, 1.0f);
    auto touching = BoxProxy(1.5f, 0.2f, 0.2f, 1.8f, 0.4f, 0.4f);
    for (CollisionProxy* p : {upper.get(), lower.get(), far.get(), touching.get()})
        grid.Insert(p, nullptr);

    auto query = BoxProxy(0.0f, 0.0f, 0.0f, 1.5f, 1.5f, 3.5f);
    Array<CollisionProxy*> candidates;
    grid.Query(query.get(), candidates);
    // z varies fastest: cell (0, 0, 0) holds lower and touching before
    // (0, 0, 1) holds upper.
    EXPECT_EQ(Listed(candidates), (std::vector<CollisionProxy*>{lower.get(), touching.get(), upper.get()}));
    ASSERT_EQ(grid.GetSlot(-32, 1, 0), grid.GetSlot(0, 0, 0));
    EXPECT_EQ(grid.GetSlotQuantity(grid.GetSlot(0, 0, 0)), 3); // the query stored nothing

    // Insert with candidates queries each cell before storing the proxy:
    // the earlier entries, and never the proxy itself.
    Array<CollisionProxy*> found;
    grid.Insert(query.get(), &found);
    EXPECT_EQ(Listed(found), Listed(candidates));
    EXPECT_EQ(grid.GetSlotQuantity(grid.GetSlot(0, 0, 0)), 4);
}

TEST(SpatialHashGrid, ACandidateFoundInSeveralSlotsIsListedOnce)
{
    SpatialHashGrid grid(18, 1.0f);
    auto wide = BoxProxy(-3.0f, -3.0f, -3.0f, 3.0f, 3.0f, 3.0f);
    grid.Insert(wide.get(), nullptr);
    auto query = BoxProxy(-1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f);
    Array<CollisionProxy*> candidates;
    grid.Query(query.get(), candidates); // 64 cells, each holding wide
    EXPECT_EQ(Listed(candidates), std::vector<CollisionProxy*>{wide.get()});
}

TEST(SpatialHashGrid, EntriesBeyondTheSixtyFourthAreFoundOnceInOrderToo)
{
    // A query remembers the entries it tested by their place among the
    // first 64 insertions; later ones are tested wherever met. Each box
    // spans two cells of the query, so each is met twice.
    SpatialHashGrid grid(15, 2.0f);
    std::vector<std::unique_ptr<CollisionProxy>> proxies;
    std::vector<CollisionProxy*> expected;
    for (int i = 0; i < 70; ++i)
    {
        // Every tenth one shares the query's cells but not its box.
        const float y = i % 10 == 9 ? 1.6f : 0.5f;
        proxies.push_back(BoxProxy(1.5f, y, 0.5f, 2.5f, y + 0.3f, 1.0f));
        grid.Insert(proxies.back().get(), nullptr);
        if (i % 10 != 9)
            expected.push_back(proxies.back().get());
    }
    auto query = BoxProxy(0.0f, 0.0f, 0.0f, 3.0f, 1.5f, 1.5f);
    Array<CollisionProxy*> candidates;
    grid.Query(query.get(), candidates);
    EXPECT_EQ(Listed(candidates), expected);

    Array<CollisionProxy*> found;
    grid.Insert(query.get(), &found);
    EXPECT_EQ(Listed(found), expected);

    // After Clear the places count from the start again.
    grid.Clear();
    for (int i = 0; i < 3; ++i)
        grid.Insert(proxies[static_cast<std::size_t>(i)].get(), nullptr);
    found.SetQuantity(0);
    grid.Insert(query.get(), &found);
    EXPECT_EQ(Listed(found), (std::vector<CollisionProxy*>{expected[0], expected[1], expected[2]}));
}

TEST(SpatialHashGrid, ProxiesListingEachOtherNeverBecomeCandidates)
{
    for (const bool aListsB : {true, false})
    {
        SpatialHashGrid grid(15, 2.0f);
        auto a = BoxProxy(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        auto b = BoxProxy(0.5f, 0.5f, 0.5f, 1.5f, 1.5f, 1.5f);
        auto c = BoxProxy(0.5f, 0.5f, 0.5f, 1.5f, 1.5f, 1.5f);
        // One list naming the other is enough, either way round.
        if (aListsB)
            a->AddNoCollision(b.get());
        else
            b->AddNoCollision(a.get());
        grid.Insert(b.get(), nullptr);
        grid.Insert(c.get(), nullptr);
        Array<CollisionProxy*> candidates;
        grid.Insert(a.get(), &candidates);
        EXPECT_EQ(Listed(candidates), std::vector<CollisionProxy*>{c.get()}) << aListsB;

        candidates.SetQuantity(0);
        grid.Query(b.get(), candidates);
        EXPECT_EQ(Listed(candidates), std::vector<CollisionProxy*>{c.get()}) << aListsB;
    }
}

TEST(SpatialHashGrid, RemoveTakesEveryOccurrenceOutByTheInsertedBox)
{
    SpatialHashGrid grid(15, 2.0f);
    auto stays = BoxProxy(0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f);
    auto goes = BoxProxy(0.5f, 0.5f, 0.5f, 2.5f, 1.0f, 1.0f); // cells (0, 0, 0) and (1, 0, 0)
    auto after = BoxProxy(0.2f, 0.2f, 0.2f, 0.4f, 0.4f, 0.4f);
    grid.Insert(goes.get(), nullptr);
    grid.Insert(stays.get(), nullptr);
    grid.Insert(after.get(), nullptr);
    EXPECT_EQ(grid.GetOccupiedCount(), 2);

    // The box moved since it was inserted: removal follows the inserted box.
    goes->box[0] = 100.0f;
    goes->box[3] = 101.0f;
    grid.Remove(goes.get());
    EXPECT_EQ(grid.GetOccupiedCount(), 1);
    EXPECT_FALSE(grid.IsOccupied(grid.GetSlot(1, 0, 0)));
    // The slot's last entry moved into the freed place.
    EXPECT_EQ(Entries(grid, grid.GetSlot(0, 0, 0)), (std::vector<CollisionProxy*>{after.get(), stays.get()}));

    grid.Remove(stays.get());
    grid.Remove(after.get());
    EXPECT_EQ(grid.GetOccupiedCount(), 0);
    EXPECT_FALSE(grid.IsOccupied(grid.GetSlot(0, 0, 0)));
}

TEST(SpatialHashGrid, ABoxWiderThanTheTableIsStoredRepeatedlyAndRemovedWhole)
{
    SpatialHashGrid grid(15, 2.0f);
    // Cells 0 to 39 along x and 0 to 1 along y: cell (32 + k, 0, 0) folds
    // onto the slot of cell (k, 1, 0), which the visit reaches first.
    auto wide = BoxProxy(0.0f, 0.0f, 0.0f, 79.0f, 2.0f, 0.0f);
    Array<CollisionProxy*> candidates;
    grid.Insert(wide.get(), &candidates);
    EXPECT_EQ(candidates.GetQuantity(), 0); // never its own candidate
    EXPECT_EQ(grid.GetOccupiedCount(), 72);
    EXPECT_EQ(grid.GetSlotQuantity(grid.GetSlot(3, 1, 0)), 2);
    EXPECT_EQ(grid.GetSlotQuantity(grid.GetSlot(3, 0, 0)), 1);

    grid.Remove(wide.get());
    EXPECT_EQ(grid.GetOccupiedCount(), 0);
    EXPECT_EQ(grid.GetSlotQuantity(grid.GetSlot(3, 1, 0)), 0);
}

TEST(SpatialHashGrid, ClearEmptiesTheOccupiedSlots)
{
    SpatialHashGrid grid(15, 2.0f);
    grid.Clear(); // nothing to do
    EXPECT_EQ(grid.GetOccupiedCount(), 0);

    auto a = BoxProxy(0.0f, 0.0f, 0.0f, 5.0f, 5.0f, 5.0f);
    grid.Insert(a.get(), nullptr);
    EXPECT_EQ(grid.GetOccupiedCount(), 27);
    grid.Clear();
    EXPECT_EQ(grid.GetOccupiedCount(), 0);
    EXPECT_EQ(grid.GetSlotQuantity(grid.GetSlot(1, 1, 1)), 0);
    EXPECT_FALSE(grid.IsOccupied(grid.GetSlot(1, 1, 1)));

    auto b = BoxProxy(1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f);
    Array<CollisionProxy*> found;
    grid.Query(b.get(), found);
    EXPECT_EQ(found.GetQuantity(), 0);

    // Usable again afterwards.
    grid.Insert(a.get(), nullptr);
    EXPECT_EQ(grid.GetOccupiedCount(), 27);
    grid.Query(b.get(), found);
    ASSERT_EQ(found.GetQuantity(), 1);
    EXPECT_EQ(found[0], a.get());
}

TEST(SpatialHashGrid, ABoxWithoutCellsIsNeitherStoredNorQueried)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        float box[6];
    } cases[] = {
        {"NaN", {0.0f, nan, 0.0f, 1.0f, 1.0f, 1.0f}},
        {"infinite", {0.0f, 0.0f, 0.0f, inf, 1.0f, 1.0f}},
        {"beyond the int range", {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 5e9f}},
        {"below the int range", {-5e9f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        SpatialHashGrid grid(18, 1.0f);
        auto resident = BoxProxy(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        grid.Insert(resident.get(), nullptr);
        auto bad = BoxProxy(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);

        LineCapture log;
        Array<CollisionProxy*> candidates;
        grid.Insert(bad.get(), &candidates);
        EXPECT_EQ(grid.GetOccupiedCount(), 8) << c.what;
        EXPECT_EQ(log.Lines().size(), 1u) << c.what;
        grid.Query(bad.get(), candidates);
        EXPECT_EQ(log.Lines().size(), 2u) << c.what;
        EXPECT_EQ(candidates.GetQuantity(), 0) << c.what;
        // An empty grid, with nothing to find, still tells of the box.
        SpatialHashGrid empty(18, 1.0f);
        empty.Query(bad.get(), candidates);
        EXPECT_EQ(log.Lines().size(), 3u) << c.what;
        grid.Remove(bad.get()); // was never stored: nothing happens
        EXPECT_EQ(grid.GetOccupiedCount(), 8) << c.what;
    }
}

TEST(SpatialHashGrid, ABoxOfMoreCellsThanSlotsIsKeptApartAndStillMeetsItsNeighbours)
{
    // 64 slots of 1 m cells: 4 x 4 x 4 cells are walked, 4 x 4 x 5 are not.
    SpatialHashGrid grid(6, 1.0f);
    auto walked = BoxProxy(0.0f, 0.0f, 0.0f, 3.5f, 3.5f, 3.5f);
    grid.Insert(walked.get(), nullptr);
    EXPECT_EQ(grid.GetOversizedCount(), 0);
    EXPECT_GT(grid.GetOccupiedCount(), 0);
    grid.Remove(walked.get());
    EXPECT_EQ(grid.GetOccupiedCount(), 0);

    auto near = BoxProxy(0.2f, 0.2f, 0.2f, 0.4f, 0.4f, 0.4f);
    auto far = BoxProxy(50.0f, 50.0f, 50.0f, 51.0f, 51.0f, 51.0f);
    grid.Insert(near.get(), nullptr);
    grid.Insert(far.get(), nullptr);
    const int occupied = grid.GetOccupiedCount();

    auto big = BoxProxy(0.0f, 0.0f, 0.0f, 3.5f, 3.5f, 4.5f);
    Array<CollisionProxy*> candidates;
    grid.Insert(big.get(), &candidates);
    EXPECT_EQ(Listed(candidates), (std::vector<CollisionProxy*>{near.get()}));
    EXPECT_EQ(grid.GetOversizedCount(), 1);
    EXPECT_EQ(grid.GetOccupiedCount(), occupied) << "kept once, in no slot";

    // Boxes inserted or queried later meet it where they overlap it.
    auto inside = BoxProxy(1.0f, 1.0f, 4.2f, 1.5f, 1.5f, 4.4f);
    auto outside = BoxProxy(10.0f, 1.0f, 1.0f, 10.5f, 1.5f, 1.5f);
    candidates.SetQuantity(0);
    grid.Insert(inside.get(), &candidates);
    EXPECT_EQ(Listed(candidates), (std::vector<CollisionProxy*>{big.get()}));
    candidates.SetQuantity(0);
    grid.Query(outside.get(), candidates);
    EXPECT_EQ(candidates.GetQuantity(), 0);
    candidates.SetQuantity(0);
    grid.Query(big.get(), candidates);
    EXPECT_EQ(Listed(candidates), (std::vector<CollisionProxy*>{near.get(), inside.get()}));

    grid.Remove(big.get());
    EXPECT_EQ(grid.GetOversizedCount(), 0);
    candidates.SetQuantity(0);
    grid.Query(inside.get(), candidates);
    EXPECT_EQ(candidates.GetQuantity(), 0) << "removed";

    grid.Insert(big.get(), nullptr);
    grid.Clear();
    EXPECT_EQ(grid.GetOversizedCount(), 0);
}

TEST(SpatialHashGrid, ARunawayBoxIsAnsweredPromptlyWithItsOverlaps)
{
    // A body blown up to kilometres: billions of cells, finite and in range.
    const struct
    {
        const char* what;
        float box[6];
        bool reachesApart;
    } cases[] = {
        {"long and tall", {-63.0f, -6340.0f, -8589.0f, 63.0f, 6340.0f, 8589.0f}, false},
        {"near the int range", {-2e9f, -2e9f, -2e9f, 2e9f, 2e9f, 2e9f}, true},
        {"a flat sheet", {-1e6f, 0.0f, -1e6f, 1e6f, 0.5f, 1e6f}, false},
    };
    for (const auto& c : cases)
    {
        SpatialHashGrid grid(15, 2.0f);
        auto resident = BoxProxy(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        auto apart = BoxProxy(0.0f, 9000.0f, 0.0f, 1.0f, 9001.0f, 1.0f);
        grid.Insert(resident.get(), nullptr);
        grid.Insert(apart.get(), nullptr);
        auto runaway = BoxProxy(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);

        const auto began = std::chrono::steady_clock::now();
        Array<CollisionProxy*> candidates;
        grid.Query(runaway.get(), candidates);
        Array<CollisionProxy*> inserting;
        grid.Insert(runaway.get(), &inserting);
        grid.Remove(runaway.get());
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << c.what;

        std::vector<CollisionProxy*> expected{resident.get()};
        if (c.reachesApart)
            expected.push_back(apart.get());
        EXPECT_EQ(Listed(candidates), expected) << c.what;
        EXPECT_EQ(Listed(inserting), expected) << c.what;
        EXPECT_EQ(grid.GetOversizedCount(), 0) << c.what;
    }
}

// Neighbouring slots (the table keeps its slots' use in words of 64): when
// one of them empties, by removal or by clearing, queries still meet what
// the others hold, and a slot filled again is found again.
TEST(SpatialHashGrid, QueriesMeetWhatStaysWhenNeighbouringSlotsEmpty)
{
    SpatialHashGrid grid(15, 2.0f);
    // Cells whose slots are 62, 63 (the end of a word), 64 and 65.
    const int cells[4][3] = {{30, 1, 0}, {31, 1, 0}, {0, 2, 0}, {1, 2, 0}};
    std::vector<std::unique_ptr<CollisionProxy>> stored;
    for (const auto& cell : cells)
    {
        const float x = 2.0f * static_cast<float>(cell[0]) + 0.5f;
        const float y = 2.0f * static_cast<float>(cell[1]) + 0.5f;
        stored.push_back(BoxProxy(x, y, 0.5f, x + 1.0f, y + 1.0f, 1.5f));
    }
    ASSERT_EQ(grid.GetSlot(cells[1][0], cells[1][1], cells[1][2]), 63);
    ASSERT_EQ(grid.GetSlot(cells[2][0], cells[2][1], cells[2][2]), 64);
    const auto found = [&grid](const CollisionProxy& at)
    {
        auto probe = BoxProxy(at.box[0], at.box[1], at.box[2], at.box[3], at.box[4], at.box[5]);
        Array<CollisionProxy*> candidates;
        grid.Query(probe.get(), candidates);
        return Listed(candidates);
    };

    for (std::size_t gone = 0; gone < stored.size(); ++gone)
    {
        SCOPED_TRACE(gone);
        grid.Clear();
        for (const auto& proxy : stored)
            grid.Insert(proxy.get(), nullptr);
        grid.Remove(stored[gone].get());
        for (std::size_t i = 0; i < stored.size(); ++i)
        {
            const std::vector<CollisionProxy*> expected =
                i == gone ? std::vector<CollisionProxy*>{} : std::vector<CollisionProxy*>{stored[i].get()};
            EXPECT_EQ(found(*stored[i]), expected) << i;
        }
        // Back in its slot.
        grid.Insert(stored[gone].get(), nullptr);
        EXPECT_EQ(found(*stored[gone]), std::vector<CollisionProxy*>{stored[gone].get()});
    }

    // Cleared, then one filled again: only that one is met.
    grid.Clear();
    grid.Insert(stored[2].get(), nullptr);
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(found(*stored[i]).size(), i == 2 ? 1u : 0u) << i;
}

// A walk kept from query to query answers as a fresh query through every
// change: the box moving within its cells and out of them, entries stored,
// removed and cleared, a wide one kept apart, one barred, and the 65th entry
// on (found in more than one slot).
TEST(SpatialHashGrid, AKeptWalkAnswersAsAFreshQueryThroughEveryChange)
{
    SpatialHashGrid grid(18, 1.0f);
    std::vector<std::unique_ptr<CollisionProxy>> stored;
    for (int i = 0; i < 68; ++i)
    {
        const float x = 0.03f * static_cast<float>(i);
        stored.push_back(BoxProxy(x, 0.2f, 0.2f, x + 0.9f, 0.6f, 0.6f)); // cells x 0-2
        grid.Insert(stored.back().get(), nullptr);
    }
    auto probe = BoxProxy(0.1f, 0.1f, 0.1f, 2.9f, 0.5f, 0.5f);
    auto wide = BoxProxy(-200.0f, -200.0f, -200.0f, 200.0f, 200.0f, 200.0f);
    auto late = BoxProxy(0.4f, 0.3f, 0.3f, 0.45f, 0.35f, 0.35f);
    probe->AddNoCollision(stored[3].get());

    SpatialHashGrid::KeptWalk kept;
    const auto place = [&probe](float x0, float x1)
    {
        probe->box[0] = x0;
        probe->box[3] = x1;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"first", [] {}},
        {"same cells, a box that meets fewer", [&] { place(0.1f, 2.0f); }},
        {"other cells", [&] { place(1.2f, 2.9f); }},
        {"one stored elsewhere", [&] { grid.Insert(late.get(), nullptr); }},
        {"back in the first cells", [&] { place(0.1f, 2.9f); }},
        {"one removed", [&] { grid.Remove(stored[1].get()); }},
        {"a wide one apart", [&] { grid.Insert(wide.get(), nullptr); }},
        {"the wide one gone", [&] { grid.Remove(wide.get()); }},
        {"cleared", [&] { grid.Clear(); }},
        {"one again", [&] { grid.Insert(stored[5].get(), nullptr); }},
    };
    for (const auto& [what, change] : steps)
    {
        change();
        Array<CollisionProxy*> fresh;
        grid.Query(probe.get(), fresh);
        Array<CollisionProxy*> again;
        grid.Query(probe.get(), again, kept);
        EXPECT_EQ(Listed(again), Listed(fresh)) << what;
        if (std::string(what) == "first")
        {
            EXPECT_EQ(fresh.GetQuantity(), 67); // all but the barred one
        }
    }

    // A box without cells is told of, as by Query.
    LineCapture log;
    probe->box[1] = std::numeric_limits<float>::quiet_NaN();
    Array<CollisionProxy*> none;
    grid.Query(probe.get(), none, kept);
    EXPECT_EQ(none.GetQuantity(), 0);
    EXPECT_EQ(log.Lines().size(), 1u);
}

#include "game/physics/broadphase/ArrivalPairs.h"
#include "engine/foundation/LineCapture.h"
#include "game/physics/body/CollisionProxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

struct Extent
{
    float low[3];
    float high[3];
};

std::unique_ptr<CollisionProxy> MakeProxy(const Extent& box)
{
    auto proxy = std::make_unique<CollisionProxy>(nullptr);
    for (int i = 0; i < 3; ++i)
    {
        proxy->box[i] = box.low[i];
        proxy->box[i + 3] = box.high[i];
    }
    return proxy;
}

std::vector<CollisionProxy*> ListOf(const Array<CollisionProxy*>& candidates)
{
    std::vector<CollisionProxy*> listed;
    for (int i = 0; i < candidates.GetQuantity(); ++i)
        listed.push_back(candidates[i]);
    return listed;
}

// One pass of arrivals: the candidates of each, and the log lines written.
struct ArrivalPass
{
    std::vector<std::vector<CollisionProxy*>> found;
    std::vector<std::string> lines;
    bool onGrid = false;
};

// The proxies arrive in order; before each, move(i) may change boxes.
using MoveBoxes = std::function<void(std::size_t)>;

ArrivalPass ThroughGrid(const std::vector<CollisionProxy*>& order, const MoveBoxes& move)
{
    SpatialHashGrid grid(15, 2.0f);
    ArrivalPass pass;
    LineCapture log;
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        if (move)
            move(i);
        Array<CollisionProxy*> candidates;
        grid.Insert(order[i], &candidates);
        pass.found.push_back(ListOf(candidates));
    }
    pass.lines = log.Lines();
    return pass;
}

ArrivalPass ThroughArrivals(ArrivalPairs& pairs, const std::vector<CollisionProxy*>& order,
                            const MoveBoxes& move)
{
    ArrivalPass pass;
    LineCapture log;
    pairs.Clear();
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        if (move)
            move(i);
        Array<CollisionProxy*> candidates;
        pairs.Insert(order[i], candidates);
        pass.found.push_back(ListOf(candidates));
    }
    pass.lines = log.Lines();
    pass.onGrid = pairs.IsOnGrid();
    return pass;
}

// Both ways from the same starting boxes; the list must answer as the grid.
void ExpectAsTheGrid(const std::vector<CollisionProxy*>& order, const MoveBoxes& move, bool onGrid,
                     const std::string& what)
{
    std::vector<std::vector<float>> start;
    for (CollisionProxy* proxy : order)
        start.emplace_back(proxy->box, proxy->box + 6);
    auto restore = [&]
    {
        for (std::size_t i = 0; i < order.size(); ++i)
            std::copy(start[i].begin(), start[i].end(), order[i]->box);
    };
    const ArrivalPass expected = ThroughGrid(order, move);
    std::vector<std::vector<float>> inserted;
    for (CollisionProxy* proxy : order)
        inserted.emplace_back(proxy->insertedBox, proxy->insertedBox + 6);
    restore();
    SpatialHashGrid grid(15, 2.0f);
    ArrivalPairs pairs(grid);
    const ArrivalPass got = ThroughArrivals(pairs, order, move);
    EXPECT_EQ(got.found, expected.found) << what;
    EXPECT_EQ(got.lines, expected.lines) << what;
    EXPECT_EQ(got.onGrid, onGrid) << what;
    // Bit for bit: a box without cells holds not-a-number.
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(std::memcmp(order[i]->insertedBox, inserted[i].data(), sizeof order[i]->insertedBox), 0)
            << what << " " << i;
    restore();
}

} // namespace

// An earlier body is listed at the first cell the two share in the grid's
// walk (x-major, z fastest), then by arrival: not in arrival order.
TEST(ArrivalPairs, ListsEarlierBodiesInTheOrderOfTheGridsWalk)
{
    // Cells of 2 m: last covers cells x 0-1, y 0, z 0-1.
    auto highZ = MakeProxy({{0.5f, 0.5f, 2.5f}, {1.0f, 1.0f, 3.0f}});    // cell (0, 0, 1)
    auto highX = MakeProxy({{2.5f, 0.5f, 0.5f}, {3.0f, 1.0f, 1.0f}});    // (1, 0, 0)
    auto lowZ = MakeProxy({{0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}});     // (0, 0, 0)
    auto twoCells = MakeProxy({{0.2f, 0.2f, 1.5f}, {0.4f, 0.4f, 2.5f}}); // (0, 0, 0) and (0, 0, 1)
    auto apart = MakeProxy({{3.6f, 0.2f, 0.2f}, {3.8f, 0.4f, 0.4f}});    // in cell (1, 0, 0), off the box
    auto last = MakeProxy({{0.0f, 0.0f, 0.0f}, {3.5f, 1.5f, 3.5f}});
    const std::vector<CollisionProxy*> order = {highZ.get(),    highX.get(), lowZ.get(),
                                                twoCells.get(), apart.get(), last.get()};

    SpatialHashGrid grid(15, 2.0f);
    ArrivalPairs pairs(grid);
    const ArrivalPass pass = ThroughArrivals(pairs, order, nullptr);
    EXPECT_FALSE(pass.onGrid);
    EXPECT_EQ(grid.GetOccupiedCount(), 0); // nothing went into the grid
    EXPECT_EQ(pass.found.back(),
              (std::vector<CollisionProxy*>{lowZ.get(), twoCells.get(), highZ.get(), highX.get()}));
    ExpectAsTheGrid(order, nullptr, false, "walk order");
}

// Every way the list could part from the grid: boxes moved after their
// arrival, barred pairs, and the cases the grid takes over.
TEST(ArrivalPairs, AnswersAsTheGridInEveryCase)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A cluster of overlapping boxes within two cells on each axis.
    std::vector<std::unique_ptr<CollisionProxy>> cluster;
    for (int i = 0; i < 8; ++i)
    {
        const float x = 0.4f * static_cast<float>(i % 3);
        const float y = 1.5f + 0.3f * static_cast<float>(i % 2);
        const float z = -0.5f + 0.45f * static_cast<float>(i);
        cluster.push_back(MakeProxy({{x, y, z}, {x + 1.2f, y + 0.9f, z + 1.0f}}));
    }
    std::vector<CollisionProxy*> order;
    for (const auto& proxy : cluster)
        order.push_back(proxy.get());
    cluster[3]->AddNoCollision(cluster[1].get());
    cluster[6]->AddNoCollision(cluster[7].get()); // barred from the later one's side
    cluster[2]->AddNoCollision(cluster[5].get());

    ExpectAsTheGrid(order, nullptr, false, "cluster");
    // A correction moves an earlier body: its cells stay those of its
    // arrival, its box is tested as it is now.
    ExpectAsTheGrid(
        order,
        [&](std::size_t i)
        {
            if (i == 5)
            {
                cluster[0]->box[2] += 2.5f; // out of the boxes it met
                cluster[0]->box[5] += 2.5f;
                cluster[4]->box[0] -= 0.001f;
            }
        },
        false, "moved after arrival");

    const struct
    {
        const char* what;
        Extent box; // the box that arrives fourth
    } handed[] = {
        // 64 cells of 2 m along x fold into the slots of the cluster.
        {"far apart", {{128.5f, 1.5f, 0.2f}, {129.0f, 2.0f, 0.6f}}},
        {"no cells", {{0.5f, nan, 0.2f}, {1.0f, 2.0f, 0.6f}}},
        {"more cells than slots", {{-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}}},
    };
    for (const auto& c : handed)
    {
        auto odd = MakeProxy(c.box);
        std::vector<CollisionProxy*> with = order;
        with.insert(with.begin() + 3, odd.get());
        ExpectAsTheGrid(with, nullptr, true, c.what);
    }
    // far covers cell (32, -1, 0), which folds into the slot of (0, 0, 0):
    // the grid meets it there, before near, though the boxes first share
    // cell (1, 0, 0).
    auto far = MakeProxy({{2.5f, -1.5f, 0.2f}, {65.0f, 0.5f, 0.6f}});
    auto near = MakeProxy({{0.2f, 0.2f, 0.2f}, {0.6f, 0.6f, 0.6f}});
    auto both = MakeProxy({{0.0f, 0.0f, 0.0f}, {3.5f, 1.0f, 1.0f}});
    ExpectAsTheGrid({far.get(), near.get(), both.get()}, nullptr, true, "folded");

    std::vector<CollisionProxy*> twice = order;
    twice.insert(twice.begin() + 5, order[2]);
    ExpectAsTheGrid(twice, nullptr, true, "arriving twice");

    std::vector<std::unique_ptr<CollisionProxy>> crowd;
    std::vector<CollisionProxy*> many;
    for (int i = 0; i < ArrivalPairs::MaxListed + 3; ++i)
    {
        const float x = 0.05f * static_cast<float>(i);
        crowd.push_back(MakeProxy({{x, 0.0f, 0.0f}, {x + 0.5f, 0.5f, 0.5f}}));
        many.push_back(crowd.back().get());
    }
    ExpectAsTheGrid(many, nullptr, true, "crowd");
}

// The barred pairs kept from the pass before serve only while the bodies
// arrive in the same order, their lists stand and no body was deleted.
TEST(ArrivalPairs, KeepsBarredPairsOnlyWhileTheyStand)
{
    std::vector<std::unique_ptr<CollisionProxy>> bodies;
    for (int i = 0; i < 4; ++i)
    {
        const float x = 0.1f * static_cast<float>(i);
        bodies.push_back(MakeProxy({{x, 0.0f, 0.0f}, {x + 1.0f, 1.0f, 1.0f}}));
    }
    CollisionProxy* a = bodies[0].get();
    CollisionProxy* b = bodies[1].get();
    CollisionProxy* c = bodies[2].get();
    CollisionProxy* d = bodies[3].get();
    b->AddNoCollision(a);

    SpatialHashGrid grid(15, 2.0f);
    ArrivalPairs pairs(grid);
    using List = std::vector<CollisionProxy*>;
    EXPECT_EQ(ThroughArrivals(pairs, {a, b, c}, nullptr).found, (std::vector<List>{{}, {}, {a, b}}));

    // Another order: b arrives where a was.
    EXPECT_EQ(ThroughArrivals(pairs, {b, a, c}, nullptr).found, (std::vector<List>{{}, {}, {b, a}}));
    // A list that grows between passes.
    c->AddNoCollision(b);
    EXPECT_EQ(ThroughArrivals(pairs, {b, a, c}, nullptr).found, (std::vector<List>{{}, {}, {a}}));
    // A pass that goes further than the last one.
    EXPECT_EQ(ThroughArrivals(pairs, {b, a, c, d}, nullptr).found,
              (std::vector<List>{{}, {}, {a}, {b, a, c}}));
    // The kept order vouches only for the bodies in their places: one that
    // comes again, in a kept place or after them, hands the pass to the grid.
    EXPECT_FALSE(ThroughArrivals(pairs, {b, a, c, d}, nullptr).onGrid);
    EXPECT_TRUE(ThroughArrivals(pairs, {b, a, b}, nullptr).onGrid);
    EXPECT_FALSE(ThroughArrivals(pairs, {b, a, c, d}, nullptr).onGrid);
    EXPECT_TRUE(ThroughArrivals(pairs, {b, a, c, d, a}, nullptr).onGrid);

    // A body deleted and another made at its address, with a list of its
    // own and no new no-collision entry.
    const std::uint64_t changes = CollisionProxy::GetNoCollisionChanges();
    pairs.Forget();
    c->~CollisionProxy();
    CollisionProxy* reborn = new (c) CollisionProxy(nullptr);
    for (int i = 0; i < 6; ++i)
        reborn->box[i] = d->box[i];
    ASSERT_EQ(CollisionProxy::GetNoCollisionChanges(), changes);
    EXPECT_EQ(ThroughArrivals(pairs, {b, a, reborn}, nullptr).found, (std::vector<List>{{}, {}, {b, a}}));
}

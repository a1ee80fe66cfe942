/*
 * Plants eco systems from small distribution maps over flat ground and checks positions, types,
 * incarnations, log lines and the number of random draws. Populate first places instances by
 * sampling the map, then lets types infect their neighbours, then spawns the nodes, all from the
 * eco system's own generator. That generator starts out like RandomGenerator(0), so equal systems
 * plant alike and a test can replay the draws with a reference generator. Any change to the number
 * or order of draws breaks the replaying tests even if the landscape looks right.
 */
#include "game/terrain/eco/EcoTestSupport.h"

#include "engine/services/image/MemoryPicture.h"
#include "game/terrain/distribution/DistributionMap.h"
#include "game/terrain/eco/EcoBillboardsType.h"
#include "game/terrain/eco/EcoIncarnation.h"
#include "game/terrain/eco/EcoInstance.h"
#include "game/terrain/eco/EcoSimpleType.h"
#include "game/terrain/eco/EcoSystem.h"
#include "game/terrain/eco/EcoType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace Fm3;
using namespace EcoTesting;
using ImageTesting::MemoryPicture;

namespace
{

// A map of the cell values over [x0, x1) x [z0, z1), its distribution computed.
std::unique_ptr<DistributionMap> MakeMap(int width, int height, const std::vector<int>& values, float x0,
                                         float z0, float x1, float z1)
{
    // Two triangles span the rectangle. Its transforms and bounds are updated before the map is
    // built from it, as no scene does that here.
    Pointer<TriMesh> mesh =
        MakeMesh("rect", {{x0, 0, z0}, {x1, 0, z0}, {x0, 0, z1}, {x1, 0, z1}}, {0, 2, 1, 1, 2, 3}, nullptr);
    mesh->UpdateTransformsAndBounds(0.0, true);
    auto map =
        std::make_unique<DistributionMap>(MemoryPicture::FromValues(width, height, values), mesh.Get());
    map->ComputeDistribution();
    return map;
}

// Values of a w x h map: dark cell (0, 0), the rest bright.
std::vector<int> BrightBut00(int w, int h)
{
    std::vector<int> values(static_cast<std::size_t>(w * h), 200);
    values[0] = 0;
    return values;
}

// The fir has an incarnation without a model, and PlantedOf allows for instances without a node.
// The larch has a single incarnation, which keeps draw counts easy to follow. Both have infection
// rate 0, so infection changes no type among them.
const char* const TwoKinds[] = {
    R"(<g name="fir" likeliness="1" infectionrate="0" infectionradius="2"><a model="pPlane1" modelcount="2" scale_min="1" scale_max="2" likeliness="1"/><b likeliness="1"/></g>)",
    R"(<g name="larch" likeliness="2" infectionrate="0" infectionradius="2"><a model="pPlane1" likeliness="1"/></g>)",
};

class EcoSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallEcoFactories();
        model = MakeEcoModel();
    }

    // An eco system with types of the group texts, loaded from its generator.
    std::unique_ptr<EcoSystem> Make(const std::vector<std::string>& groups)
    {
        auto eco = std::make_unique<EcoSystem>("forest");
        for (const std::string& group : groups)
        {
            Xml xml(group);
            auto* type = new EcoSimpleType;
            // The type is handed the system's own generator, so that draws made through it belong
            // to the same sequence as those of the placement.
            type->Load(xml.Root(), model, eco->GetRandom());
            eco->AddEcoType(type);
        }
        return eco;
    }

    Pointer<Node> model;
};

// What a population planted, instance by instance.
struct Planted
{
    Vector3f position;
    // An index rather than a pointer, because two eco systems have separate type objects and their
    // instances could not be compared otherwise.
    int type;
    const EcoIncarnation* incarnation;
    float scale;
    Vector3f at;
};

// Takes a snapshot by value, so it can still be compared after the same eco system has been
// populated again. An instance without a node gets -1 for its scale and node position, and a type
// not found in the system gets index -1.
std::vector<Planted> PlantedOf(const EcoSystem& eco)
{
    std::vector<Planted> out;
    for (int i = 0; i < eco.GetInstanceCount(); ++i)
    {
        const EcoInstance* instance = eco.GetInstance(i);
        int type = -1;
        for (int t = 0; t < eco.GetTypeCount(); ++t)
            if (eco.GetType(t) == instance->GetType())
                type = t;
        const Spatial* node = instance->GetNode();
        out.push_back({instance->GetPosition(), type, instance->GetIncarnation(),
                       node ? node->local.GetScale().x : -1.0f,
                       node ? node->local.GetTranslate() : Vector3f(-1.0f, -1.0f, -1.0f)});
    }
    return out;
}

// Leaves incarnations out, as they are pointers into each system's own types; the test that needs
// them compares their indices.
bool Same(const std::vector<Planted>& a, const std::vector<Planted>& b)
{
    // Has to come first, as the loop indexes both lists by the size of the first.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // Positions are compared bit by bit, stricter than a float comparison: 0.0 and -0.0 would
        // count as different.
        if (std::memcmp(&a[i].position, &b[i].position, sizeof(Vector3f)) != 0 || a[i].type != b[i].type ||
            a[i].scale != b[i].scale || std::memcmp(&a[i].at, &b[i].at, sizeof(Vector3f)) != 0)
            return false;
    }
    return true;
}

TEST_F(EcoSystemTest, AFreshEcoSystemPlantsTheSameLandscape)
{
    // Map cells of 4 x 4, occupancy cells of 1: occupied tries step on.
    auto map = MakeMap(16, 16, BrightBut00(16, 16), 0.0f, 0.0f, 64.0f, 64.0f);
    // The ground reaches beyond the map on all sides, so no try fails for lack of height. Its last
    // argument is the height that the planted positions must have.
    FlatGround ground(-100.0f, -100.0f, 100.0f, 100.0f, 3.0f);
    auto first = Make({TwoKinds[0], TwoKinds[1]});
    auto second = Make({TwoKinds[0], TwoKinds[1]});
    Pointer<Node> rootA = first->Populate(40, *map, &ground, 1.0f, 2);
    const std::vector<Planted> a = PlantedOf(*first);
    Pointer<Node> rootB = second->Populate(40, *map, &ground, 1.0f, 2);
    const std::vector<Planted> b = PlantedOf(*second);
    // The map has 64 x 64 = 4096 occupancy cells, ample room for all 40 instances.
    ASSERT_EQ(a.size(), 40u);
    EXPECT_TRUE(Same(a, b));
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].position.y, 3.0f);
        EXPECT_GE(a[i].type, 0);
        // The same incarnation of each system's own type.
        const EcoType* typeA = first->GetType(a[i].type);
        const EcoType* typeB = second->GetType(b[i].type);
        int ia = -1;
        int ib = -1;
        for (int k = 0; k < typeA->GetIncarnationCount(); ++k)
        {
            if (typeA->GetIncarnation(k) == a[i].incarnation)
                ia = k;
            if (typeB->GetIncarnation(k) == b[i].incarnation)
                ib = k;
        }
        EXPECT_EQ(ia, ib) << i;
    }
    EXPECT_EQ(rootA->GetName(), String("forest"));
    EXPECT_EQ(rootA->GetUsedChildCount(), rootB->GetUsedChildCount());
    EXPECT_GT(rootA->GetUsedChildCount(), 0);

    // Every instance stands in a cell of its own.
    for (int i = 0; i < first->GetInstanceCount(); ++i)
        for (int j = i + 1; j < first->GetInstanceCount(); ++j)
            EXPECT_FALSE(first->GetInstanceCell(i) == first->GetInstanceCell(j)) << i << " " << j;

    // The generator goes on: the same eco system plants differently.
    Pointer<Node> again = first->Populate(40, *map, &ground, 1.0f, 2);
    EXPECT_NE(again.Get(), rootA.Get());
    // Compares with the snapshot taken after the first population, since the eco system now holds
    // the new instances.
    EXPECT_FALSE(Same(PlantedOf(*first), a));
}

TEST_F(EcoSystemTest, ACellAsLargeAsTheMapsCellsFillsUp)
{
    LogTesting::LogCapture log;
    // 2 x 2 map cells of 1 x 1, occupancy cells of 1.5: a full cell cannot be
    // stepped out of, so one occupied sample ends the placement.
    auto map = MakeMap(2, 2, BrightBut00(2, 2), 0.0f, 0.0f, 2.0f, 2.0f);
    FlatGround ground(-10.0f, -10.0f, 10.0f, 10.0f, 0.5f);
    auto eco = Make({TwoKinds[1]});
    // An extent of 2 with cells of 1.5 gives at most two cells along an axis, so four at most
    // against 50 asked for. Infection is left out with 0, which keeps its draws out of the count
    // below.
    eco->Populate(50, *map, &ground, 1.5f, 0);
    const std::string text = Logged(log);
    EXPECT_EQ(CountOf(text, "EcoSystem::Populate: map full"), 1);
    EXPECT_LT(eco->GetInstanceCount(), 50);
    EXPECT_EQ(CountOf(text, "EcoSystem::Populate: created " + std::to_string(eco->GetInstanceCount()) +
                                "/50 instances"),
              1);
    EXPECT_NE(text.find("created"), std::string::npos);
    // The summary is logged before the reason for stopping.
    EXPECT_LT(text.find("created"), text.find("map full"));
    // Each placed instance drew its sample, type and incarnation at its first
    // try; the last one drew one sample, then stayed in place nine times
    // without drawing; then one spawn draw per instance.
    const int placed = eco->GetInstanceCount();
    // Two draws for the sample and one each for type, incarnation and spawn make five per
    // instance, and the sample that failed adds two. With 3 instances placed that is 17.
    RandomGenerator reference(0);
    for (int i = 0; i < 5 * placed + 2; ++i)
        reference.NextUnit();
    // Equal next values show that both generators have advanced by the same number of draws.
    EXPECT_EQ(eco->GetRandom().NextUInt32(), reference.NextUInt32());
}

TEST_F(EcoSystemTest, NothingAskedNothingPlanted)
{
    LogTesting::LogCapture log;
    auto map = MakeMap(4, 4, BrightBut00(4, 4), 0.0f, 0.0f, 4.0f, 4.0f);
    FlatGround ground(-10.0f, -10.0f, 10.0f, 10.0f, 0.0f);
    auto eco = Make({TwoKinds[0]});
    Pointer<Node> root = eco->Populate(0, *map, &ground, 1.0f, 2);
    // Asking for nothing still returns a root, just one without children.
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetUsedChildCount(), 0);
    EXPECT_EQ(CountOf(Logged(log), "EcoSystem::Populate: created 0/0 instances"), 1);

    // Without types nothing can be planted either.
    auto bare = Make({});
    Pointer<Node> bareRoot = bare->Populate(5, *map, &ground, 1.0f, 2);
    EXPECT_EQ(bare->GetInstanceCount(), 0);
    EXPECT_EQ(bareRoot->GetUsedChildCount(), 0);
    EXPECT_EQ(CountOf(Logged(log), "EcoSystem::Populate: created 0/5 instances"), 1);

    // Neither can cells of no size.
    for (float size : {0.0f, -1.0f})
    {
        // A size of 0 cannot divide the map into cells and a negative one gives no usable grid;
        // both are expected to plant nothing.
        auto flat = Make({TwoKinds[0]});
        flat->Populate(5, *map, &ground, size, 2);
        EXPECT_EQ(flat->GetInstanceCount(), 0) << size;
    }
}

TEST_F(EcoSystemTest, TriesWithoutTerrainFail)
{
    LogTesting::LogCapture log;
    // Terrain under the lower half in x only.
    auto map = MakeMap(8, 8, BrightBut00(8, 8), 0.0f, 0.0f, 8.0f, 8.0f);
    FlatGround ground(0.0f, 0.0f, 4.0f, 8.0f, 1.0f);
    auto eco = Make({TwoKinds[1]});
    eco->Populate(10, *map, &ground, 1.0f, 0);
    const std::string text = Logged(log);
    EXPECT_GT(CountOf(text, "EcoSystem::Populate: # "), 0);
    // Equal counts mean that every numbered message of this run reports missing height, not some
    // other failure.
    EXPECT_EQ(CountOf(text, ": no height data at position "), CountOf(text, "EcoSystem::Populate: # "));
    for (int i = 0; i < eco->GetInstanceCount(); ++i)
        EXPECT_LT(eco->GetInstance(i)->GetPosition().x, 4.0f);
}

TEST_F(EcoSystemTest, StepsPastTheUpperEdgeWhereTheTerrainGoesOn)
{
    // Map cells of 1 x 1 split into 0.25 occupancy cells: occupied tries
    // move on by 0.25 to 1 along both axes, out of the map.
    auto map = MakeMap(2, 2, BrightBut00(2, 2), 0.0f, 0.0f, 2.0f, 2.0f);
    FlatGround ground(-10.0f, -10.0f, 10.0f, 10.0f, 0.0f);
    auto eco = Make({TwoKinds[1]});
    eco->Populate(60, *map, &ground, 0.25f, 1);
    // An extent of 2 divided by 0.25 gives 8 cells along each axis, numbered 0 to 7.
    EXPECT_EQ(eco->GetGridWidth(), 8);
    EXPECT_EQ(eco->GetGridHeight(), 8);
    int outside = 0;
    for (int i = 0; i < eco->GetInstanceCount(); ++i)
    {
        const EcoCell cell = eco->GetInstanceCell(i);
        // Cell 8 starts at 8 x 0.25 = 2, the map's upper edge. Such an instance can stand there
        // because the ground goes on to 10.
        if (cell.x >= 8 || cell.z >= 8)
            ++outside;
    }
    EXPECT_GT(outside, 0);
}

TEST_F(EcoSystemTest, InfectionSpreadsByRate)
{
    auto map = MakeMap(8, 8, BrightBut00(8, 8), 0.0f, 0.0f, 8.0f, 8.0f);
    FlatGround ground(-10.0f, -10.0f, 20.0f, 20.0f, 0.0f);
    const std::string still =
        R"(<g name="a" likeliness="1" infectionrate="0" infectionradius="100"><i model="pPlane1" likeliness="1"/></g>)";
    const std::string other =
        R"(<g name="b" likeliness="1" infectionrate="0" infectionradius="100"><i model="pPlane1" likeliness="1"/></g>)";
    const std::string strong =
        R"(<g name="s" likeliness="1" infectionrate="1" infectionradius="100"><i model="pPlane1" likeliness="1"/><j model="pPlane1" likeliness="0"/></g>)";

    // Rate 0 changes no type.
    auto none = Make({still, other});
    none->Populate(30, *map, &ground, 1.0f, 0);
    auto passes = Make({still, other});
    // The infection draws come after the placement, so both systems place the same types and any
    // difference would be the work of infection.
    passes->Populate(30, *map, &ground, 1.0f, 2);
    std::vector<int> before;
    for (const Planted& p : PlantedOf(*none))
        before.push_back(p.type);
    std::vector<int> after;
    for (const Planted& p : PlantedOf(*passes))
        after.push_back(p.type);
    EXPECT_EQ(before, after);

    // Rate 1 with a window over the whole grid converts every instance.
    auto spread = Make({still, strong});
    // One pass is enough: the window spans the grid and a draw below 1 passes at rate 1, so the
    // first strong instance to have its turn converts all others. The second incarnation has
    // likeliness 0, so the first is expected throughout.
    spread->Populate(30, *map, &ground, 1.0f, 1);
    // Guards against an empty population, for which the loop would pass without checking anything.
    bool anyStrong = false;
    for (int i = 0; i < spread->GetInstanceCount(); ++i)
    {
        EXPECT_EQ(spread->GetInstance(i)->GetType(), spread->GetType(1)) << i;
        EXPECT_EQ(spread->GetInstance(i)->GetIncarnation(), spread->GetType(1)->GetIncarnation(0)) << i;
        anyStrong = true;
    }
    EXPECT_TRUE(anyStrong);
}

// Recomputes one infection pass by hand. A system populated without infection supplies the
// starting types and cells, a reference generator is moved to the point where infection begins,
// and the result is compared with a system that ran the pass itself.
TEST_F(EcoSystemTest, InfectionAtRateOneFollowsTheWindowOrder)
{
    // Window radius 2 cells on a grid of 8 x 8; the strong type's two
    // incarnations split the draws at 0.5.
    auto map = MakeMap(8, 8, BrightBut00(8, 8), 0.0f, 0.0f, 8.0f, 8.0f);
    FlatGround ground(-10.0f, -10.0f, 20.0f, 20.0f, 0.0f);
    const std::vector<std::string> groups = {
        R"(<g name="a" likeliness="1" infectionrate="0" infectionradius="2"><i model="pPlane1" likeliness="1"/></g>)",
        R"(<g name="s" likeliness="1" infectionrate="1" infectionradius="2"><i model="pPlane1" likeliness="1"/><j model="pPlane1" likeliness="1"/></g>)",
    };
    auto before = Make(groups);
    before->Populate(25, *map, &ground, 1.0f, 0);
    auto after = Make(groups);
    after->Populate(25, *map, &ground, 1.0f, 1);
    const int n = before->GetInstanceCount();
    // Needed before the comparison at the end, which indexes both systems by the same n.
    ASSERT_EQ(after->GetInstanceCount(), n);

    // The draws before infection: those of the population without it, less
    // one spawn draw per instance.
    RandomGenerator probe(0);
    const std::uint32_t next = before->GetRandom().NextUInt32();
    int consumed = 0;
    // Counts the draws by searching the sequence from its start for the value that comes next: if
    // the third value matches, two were consumed. The limit ends the search when nothing matches.
    while (probe.NextUInt32() != next && consumed < 100000)
        ++consumed;
    RandomGenerator reference(0);
    // Spawn draws follow infection, so they are taken off. If 25 instances were all placed at
    // their first try, 125 draws were consumed, and the reference skips 100 to stand at the first
    // infection draw.
    for (int i = 0; i < consumed - n; ++i)
        reference.NextUnit();

    // Types and incarnations as indices, infected in list order, each over
    // its window with x outer and z inner.
    std::vector<int> type(static_cast<std::size_t>(n));
    std::vector<int> incarnation(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const EcoInstance* instance = before->GetInstance(i);
        type[i] = instance->GetType() == before->GetType(0) ? 0 : 1;
        incarnation[i] = instance->GetIncarnation() == instance->GetType()->GetIncarnation(0) ? 0 : 1;
    }
    const auto indexAt = [&](int x, int z)
    {
        // The cell is built with z first, the reverse of the lambda's parameters. An empty cell
        // gives -1.
        for (int k = 0; k < n; ++k)
            if (before->GetInstanceCell(k) == EcoCell{z, x})
                return k;
        return -1;
    };
    int converted = 0;
    for (int i = 0; i < n; ++i)
    {
        const EcoCell at = before->GetInstanceCell(i);
        // The window is cut off at the grid: x = 1 covers 0 to 3, and x = 7 covers 5 to 7.
        for (int x = std::max(0, at.x - 2); x <= at.x + 2 && x < 8; ++x)
            for (int z = std::max(0, at.z - 2); z <= at.z + 2 && z < 8; ++z)
            {
                const int k = indexAt(x, z);
                // Empty cells and equal types, the instance itself included, use up no draw. The
                // types are the current ones, so an instance converted earlier in the pass infects
                // others when its own turn comes.
                if (k < 0 || type[k] == type[i])
                    continue;
                // Drawn before the rate is looked at, so the type with rate 0 uses up draws too.
                const double r = reference.NextUnit();
                if (type[i] == 1 && r < 1.0)
                {
                    type[k] = 1;
                    // The same draw also picks the incarnation, scaled by the summed likeliness of
                    // 2: 0.3 gives 0.6 and the first one, 0.7 gives 1.4 and the second.
                    incarnation[k] = r * 2.0 <= 1.0 ? 0 : 1;
                    ++converted;
                }
            }
    }
    // Without a conversion the comparison below would say nothing about infection.
    EXPECT_GT(converted, 0);
    for (int i = 0; i < n; ++i)
    {
        const EcoInstance* instance = after->GetInstance(i);
        EXPECT_EQ(instance->GetType(), after->GetType(type[i])) << i;
        EXPECT_EQ(instance->GetIncarnation(), instance->GetType()->GetIncarnation(incarnation[i])) << i;
    }
}

TEST_F(EcoSystemTest, CollectsTheWindowInOrder)
{
    auto map = MakeMap(8, 8, BrightBut00(8, 8), 0.0f, 0.0f, 8.0f, 8.0f);
    FlatGround ground(-10.0f, -10.0f, 20.0f, 20.0f, 0.0f);
    auto eco = Make({TwoKinds[1]});
    eco->Populate(20, *map, &ground, 1.0f, 0);
    std::vector<EcoInstance*> all;
    // The window reaches far past the grid on both sides and is expected to be cut down to it, so
    // it finds the whole population.
    EXPECT_EQ(eco->CollectNeighbours(-5, 100, -5, 100, &all), eco->GetInstanceCount());
    // x is the outer loop, z the inner one.
    for (std::size_t i = 1; i < all.size(); ++i)
    {
        const auto cellOf = [&](const EcoInstance* instance)
        {
            for (int k = 0; k < eco->GetInstanceCount(); ++k)
                if (eco->GetInstance(k) == instance)
                    return eco->GetInstanceCell(k);
            return EcoCell{-1, -1};
        };
        const EcoCell a = cellOf(all[i - 1]);
        const EcoCell b = cellOf(all[i]);
        // The strict order also rules out an instance being collected twice.
        EXPECT_TRUE(a.x < b.x || (a.x == b.x && a.z < b.z));
    }
    // The grid's cells end at 7, so a window starting at 8 is empty. No list is passed, just the
    // count is asked for.
    EXPECT_EQ(eco->CollectNeighbours(8, 20, 0, 7, nullptr), 0) << "beyond the grid";
}

TEST_F(EcoSystemTest, DrawsInTheOrderOfThePopulation)
{
    // One instance: u and v of its sample, its type, its incarnation, its
    // spawn; the window holds only itself, so infection draws nothing.
    auto map = MakeMap(4, 4, BrightBut00(4, 4), 0.0f, 0.0f, 4.0f, 4.0f);
    FlatGround ground(-10.0f, -10.0f, 10.0f, 10.0f, 0.0f);
    auto eco = Make({TwoKinds[1]});
    eco->Populate(1, *map, &ground, 1.0f, 2);
    ASSERT_EQ(eco->GetInstanceCount(), 1);
    RandomGenerator reference(0);
    const double u = reference.NextUnit();
    const double v = reference.NextUnit();
    // Type, incarnation and spawn: a draw is made for each, even though there is a single type
    // with a single incarnation to choose from.
    for (int i = 0; i < 3; ++i)
        reference.NextUnit();
    EXPECT_EQ(eco->GetRandom().NextUInt32(), reference.NextUInt32());
    Vector3f expected(0.0f, 0.0f, 0.0f);
    // Sampling the map with the same u and v must give the planted x and z exactly. The height is
    // not compared, as it comes from the ground.
    ASSERT_TRUE(map->SamplePosition(u, v, expected, nullptr, nullptr));
    EXPECT_EQ(eco->GetInstance(0)->GetPosition().x, expected.x);
    EXPECT_EQ(eco->GetInstance(0)->GetPosition().z, expected.z);
}

TEST(EcoCellTest, KeysAreEqualOnlyWhenBothCellsAre)
{
    // z x 4711 + x would make these two the same cell.
    EcoSystem::EcoCellSet cells(128);
    // The addresses merely serve as two distinct values; the pointers are compared and not
    // followed.
    int a = 1;
    int b = 2;
    EcoInstance* first = reinterpret_cast<EcoInstance*>(&a);
    EcoInstance* second = reinterpret_cast<EcoInstance*>(&b);
    // With that formula both cells would come to 4711: 0 x 4711 + 4711 and 1 x 4711 + 0.
    EXPECT_TRUE(cells.Insert(EcoCell{0, 4711}, first));
    EXPECT_TRUE(cells.Insert(EcoCell{1, 0}, second));
    // Inserting a cell that is already present fails and keeps the earlier entry, as the lookups
    // and the count of 2 below confirm.
    EXPECT_FALSE(cells.Insert(EcoCell{1, 0}, first));
    ASSERT_TRUE(cells.Find(EcoCell{0, 4711}));
    EXPECT_EQ(*cells.Find(EcoCell{0, 4711}), first);
    EXPECT_EQ(*cells.Find(EcoCell{1, 0}), second);
    EXPECT_EQ(cells.GetQuantity(), 2);
}

} // namespace

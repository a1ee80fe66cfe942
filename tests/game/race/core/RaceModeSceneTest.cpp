// The race scene set-up over a small generated track: the view distance and
// its fog, the slalom gates with their stand-in slots, and the checks and
// populations by the track's data and the graphics options.

#include "game/race/core/RaceSceneSupport.h"

#include "engine/effects/particles/ParticleSystem.h"
#include "engine/effects/particles/Particles.h"
#include "engine/effects/texturemap/AlphaSpotEffect.h"
#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/runtime/debug/DebugCamera.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/CullState.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/ZBufferState.h"
#include "engine/scene/texture/Texture.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/SoundNode.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/race/camera/PanoramaCameraController.h"
#include "game/terrain/distribution/DistributionMap.h"
#include "game/terrain/eco/EcoSystem.h"
#include "game/terrain/sliced/TerrainSlicer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace RaceTesting;

namespace
{

// Compares whole lines for equality, so a line that only begins with the text is not counted.
// Texts expected 0 times have to follow the log's wording exactly, or their check says nothing.
int CountLines(LineCapture& log, const std::string& text)
{
    const std::vector<std::string> lines = log.Lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// Gives null while the mode has no scene root as well as for an unknown name. Callers downcast the
// result with static_cast, so they must know what type the named object has.
Fm3::Object* FindInScene(RaceMode& mode, const char* name)
{
    return mode.sceneRoot ? mode.sceneRoot->FindObjectNamed(Fm3::String(name)) : nullptr;
}

class RaceModeSceneTest : public ::testing::Test, public RaceSceneFixture
{
protected:
    // The track shape becomes a sliced terrain of 20 m cells.
    Fm3::SlicedMesh* SliceTrackShape()
    {
        // The cast below is unchecked: the object named "trackShape" has to be a TriMesh at this
        // point, so this helper can run once per scene.
        Fm3::Object* found = scene.root->FindObjectNamed(Fm3::String("trackShape"));
        auto* plain = static_cast<Fm3::TriMesh*>(found);
        // The sliced terrain takes over the name of the plain shape, as the terrain is looked up
        // by name. The 20 m here is the cell size the view distance test divides by: 300 m gives
        // 300 / 20 + 1 = 16 cells.
        Fm3::Pointer<Fm3::SlicedMesh> sliced = Fm3::TerrainSlicer::Slice(plain, 20.0f, Fm3::String("trackShape"));
        // Comes after the slicing because the scene may hold the last reference to the plain mesh;
        // the pointer must not be used from here on.
        plain->Detach();
        scene.root->AttachChild(sliced);
        // Returned as a raw pointer. The local reference ends here, and the scene root the mesh
        // was just attached to keeps it alive.
        return sliced;
    }

    // As a member of the derived class the mode is constructed after the fixture base and
    // destroyed before it, so the host and scene outlive it.
    SceneRaceMode mode;
};

// ---------------------------------------------------------------- view distance

struct ViewCase
{
    const char* name;
    int weather;
    // The distance passed to SetViewDistance. Under snowfall it has no influence: asking for 1000
    // and for 50 both end at 200.
    float asked;
    float distance;
    // In the sunny cases the fog starts at 0.75 and ends at 0.99 of the distance, so 300 gives 225
    // and 297. The snowfall cases have fixed values instead.
    float start;
    float end;
    float density;
    int function;
};

TEST_F(RaceModeSceneTest, ViewDistanceSetsTheFogTheSlicedTerrainAndTheDebugCamera)
{
    // Weathers 0 and 2 share one rule, weather 4 has its own. The order matters a little: all four
    // cases run on one mode, so each also shows that the values of the case before are replaced.
    const ViewCase cases[] = {
        {"sunny 1000", 0, 1000.0f, 1000.0f, 750.0f, 990.0f, 1.0f, 0},
        {"sunny 300", 2, 300.0f, 300.0f, 225.0f, 297.0f, 1.0f, 0},
        {"snowfall 1000", 4, 1000.0f, 200.0f, 1.0f, 195.0f, 0.0118082f, 1},
        {"snowfall 50", 4, 50.0f, 200.0f, 1.0f, 195.0f, 0.0118082f, 1},
    };
    // The slicing has to come before the scene is set up, while the track shape still hangs in the
    // loaded scene as a plain mesh.
    Fm3::SlicedMesh* terrainMesh = SliceTrackShape();
    Prepare(mode);
    mode.InitScene();
    ASSERT_NE(mode.GetFogState(), nullptr);
    ASSERT_NE(mode.mpDebugCamera, nullptr);
    ASSERT_EQ(mode.sceneRoot->GetGlobalState(Fm3::GlobalState::Fog), mode.GetFogState());
    for (const ViewCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written straight into the mode after InitScene, so SetViewDistance has to read the
        // weather anew on each call rather than keep what the set-up found.
        mode.weather = c.weather;
        // A new capture for each case, so that a line logged for an earlier distance cannot
        // satisfy the checks of this one.
        LineCapture log;
        mode.SetViewDistance(c.asked);
        const Fm3::FogState& fog = *mode.GetFogState();
        EXPECT_FLOAT_EQ(mode.GetViewDistance(), c.distance);
        EXPECT_FLOAT_EQ(mode.farPlane, c.distance);
        EXPECT_FLOAT_EQ(fog.start, c.start);
        EXPECT_FLOAT_EQ(fog.end, c.end);
        EXPECT_NEAR(fog.density, c.density, 1e-6f);
        EXPECT_EQ(fog.densityFunction, c.function);
        EXPECT_EQ(fog.quality, 0);
        EXPECT_TRUE(fog.enabled);
        // Four components that add up to 4 mean opaque white, as long as none of them exceeds 1.
        EXPECT_EQ(fog.color.r + fog.color.g + fog.color.b + fog.color.a, 4.0f);
        char logged[64];
        // The %f format writes six decimals, so the snowfall cases look for "View Distance
        // 200.000000", the distance in force and not the one asked for.
        std::snprintf(logged, sizeof logged, "View Distance %f", static_cast<double>(c.distance));
        EXPECT_TRUE(log.Contains(logged));
        EXPECT_TRUE(log.Contains("Setting terrainmesh view distance"));
        EXPECT_FALSE(log.Contains("Terrain mesh not found, could not set view distance"));
        // Cells of 20 m: the range reaches the distance and one cell more.
        EXPECT_EQ(terrainMesh->GetGridCulling()->GetViewRange(),
                  static_cast<int>(std::ceil(c.distance / 20.0f)) + 1);
        float rMin, rMax, uMin, uMax, dMin, dMax;
        // The call hands back all six frustum planes; just the far one, dMax, has to follow the
        // view distance.
        mode.mpDebugCamera->GetCamera()->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
        EXPECT_FLOAT_EQ(dMax, c.distance);
    }
}

// SliceTrackShape is not called here, so an object named "trackShape" does exist but is a plain
// mesh. The name alone is not enough: the mode logs that it found no terrain mesh and goes on.
TEST_F(RaceModeSceneTest, ATrackShapeThatIsNotSlicedIsReported)
{
    Prepare(mode);
    mode.InitScene();
    // Started after InitScene, so the lines checked come from the SetViewDistance call below and
    // not from the set-up.
    LineCapture log;
    mode.SetViewDistance(1000.0f);
    EXPECT_TRUE(log.Contains("View Distance 1000.000000"));
    EXPECT_TRUE(log.Contains("Terrain mesh not found, could not set view distance"));
    EXPECT_FALSE(log.Contains("Setting terrainmesh view distance"));
}

// ---------------------------------------------------------------- shape effects

// The terrain meshes get a texture effect of their first effect's third
// texture and coordinate set, or of the last ones when there are fewer.
TEST_F(RaceModeSceneTest, TerrainMeshesTakeTheThirdTextureOfTheirFirstEffect)
{
    struct ShapeCase
    {
        const char* name;
        int layers;
        // Index of the layer expected in the added effect: 2 for the third layer, or the last
        // index when there are fewer. Four layers give 2, two layers give 1.
        int taken;
    };
    const ShapeCase cases[] = {{"trackShape", 4, 2}, {"worldShape", 2, 1}};
    // Both lists run parallel to the cases. Holding references here keeps the textures and
    // coordinate arrays alive, so the address comparisons at the end are sure to mean the same
    // objects.
    std::vector<std::vector<Fm3::Pointer<Fm3::Texture>>> textures;
    std::vector<std::vector<Fm3::Pointer<Fm3::Vector2fArray>>> uvs;
    for (const ShapeCase& c : cases)
    {
        auto* mesh = static_cast<Fm3::Geometry*>(scene.root->FindObjectNamed(Fm3::String(c.name)));
        ASSERT_NE(mesh, nullptr) << c.name;
        // In place of the generated snow's layers.
        mesh->RemoveAllEffects();
        Fm3::Pointer<Fm3::Effect> effect(new Fm3::Effect);
        textures.emplace_back();
        uvs.emplace_back();
        for (int i = 0; i < c.layers; ++i)
        {
            textures.back().emplace_back(new Fm3::Texture);
            uvs.back().emplace_back(new Fm3::Vector2fArray);
            // Texture and coordinates are appended in step, so layer i has the same index in both
            // lists of the effect and one expected index serves for the two.
            effect->AppendTexture(textures.back().back());
            effect->AppendTextureCoordinates(uvs.back().back());
        }
        mesh->AttachEffect(effect);
    }
    Prepare(mode);
    mode.InitScene();
    for (std::size_t k = 0; k < 2; ++k)
    {
        const ShapeCase& c = cases[k];
        SCOPED_TRACE(c.name);
        auto* mesh = static_cast<Fm3::Geometry*>(FindInScene(mode, c.name));
        // The effect attached above stays at index 0 and the new one follows it at index 1; a
        // count of 2 also shows that the set-up adds just one.
        ASSERT_EQ(mesh->GetEffectCount(), 2);
        auto* added = dynamic_cast<Fm3::TextureEffect*>(mesh->GetEffect(1));
        ASSERT_NE(added, nullptr);
        ASSERT_EQ(added->GetTextureCount(), 1);
        // Compares addresses: the added effect shares the texture of the first effect instead of
        // holding a copy.
        EXPECT_EQ(added->GetTexture(0), textures[k][static_cast<std::size_t>(c.taken)].Get());
        ASSERT_EQ(added->GetTextureCoordinateCount(), 1);
        EXPECT_EQ(added->GetTextureCoordinates(0), uvs[k][static_cast<std::size_t>(c.taken)].Get());
    }
}

// ---------------------------------------------------------------- gates

TEST_F(RaceModeSceneTest, FlagsPairIntoGatesAlongTheCurveWithTheFirstFlagOnThePositiveSide)
{
    // Given out of order; the second gate's earlier flag stands on the
    // negative side, so that gate is turned round.
    const auto flags = PlaceFlags({{0.50f, -3.0f}, {0.10f, 3.0f}, {0.53f, 3.0f}, {0.12f, -3.0f}});
    Prepare(mode);
    mode.InitScene();

    // Sorted along the curve the list indices run 1, 3, 0, 2 (0.10, 0.12, 0.50, 0.53). Neighbours
    // pair up, so gate 0 gets flags 1 and 3. Gate 1 gets 0 and 2, and 2 comes first because it
    // stands at +3.
    ASSERT_EQ(mode.gates.GetQuantity(), 2);
    EXPECT_EQ(mode.gates[0].firstFlag.Get(), flags[1].Get());
    EXPECT_EQ(mode.gates[0].secondFlag.Get(), flags[3].Get());
    EXPECT_EQ(mode.gates[1].firstFlag.Get(), flags[2].Get());
    EXPECT_EQ(mode.gates[1].secondFlag.Get(), flags[0].Get());
    for (int g = 0; g < 2; ++g)
        EXPECT_EQ(mode.gates[g].firstUses + mode.gates[g].secondUses, 0);
    ASSERT_TRUE(mode.mpDynamicFlags);
    EXPECT_EQ(mode.mpDynamicFlags->GetName(), Fm3::String("dynamic_flags"));
    // Two slots for each gate: slot g for the first flag of gate g, slot gates + g for its second.
    // Two gates therefore need four.
    EXPECT_EQ(mode.mpDynamicFlags->GetCapacity(), 4);
    EXPECT_EQ(mode.mpDynamicFlags->GetParent(), mode.sceneRoot.Get());
}

TEST_F(RaceModeSceneTest, FlagClothsStandOnTheLowerTerrainSampleAndKeepThatThroughUpdates)
{
    const auto flags = PlaceFlags({{0.2f, 6.0f}, {0.22f, -6.0f}});
    Prepare(mode);
    mode.InitScene();
    // A second forced update after the set-up. The cloth heights are read after it, so a height
    // that an update undoes would fail here.
    mode.sceneRoot->UpdateTransformsAndBounds(5.0, true);
    for (const auto& flag : flags)
    {
        // The cloth sits two levels down: the flag's first child is a holder node, and the
        // holder's first child is the cloth whose height is checked.
        auto* holder = static_cast<Fm3::Node*>(flag->GetChild(0).Get());
        Fm3::Spatial* cloth = holder->GetChild(0);
        const Fm3::Vector3f at = cloth->world.GetTranslate();
        // The slope falls along z only; across it the hollow rises away
        // from the middle, so the sample nearer the middle is the lower one.
        const float inner = std::fabs(at.x) - 0.2f;
        // The absolute value folds both sides onto one, so a cloth at x = 6 and one at x = -6 are
        // both compared with the terrain at 5.8. The cloth stands 0.14 above that sample, give or
        // take 0.02.
        const float expected = DemoData::TrackSceneBuilder::Height(layout, inner, at.z) + 0.14f;
        EXPECT_NEAR(at.y, expected, 0.02f) << flag->GetName().GetText();
        // 1 m above the curve it was placed; far from the ground.
        EXPECT_GT(flag->world.GetTranslate().y - at.y, 0.5f);
    }
}

// The flags are given in curve order with the positive side first, so gate 0 consists of flags 0
// and 1 and gate 1 of flags 2 and 3. The test counts the uses of one flag up and down while
// another flag stays in use.
TEST_F(RaceModeSceneTest, StandInsCullTheStaticFlagUntilTheLastIsReleased)
{
    const auto flags = PlaceFlags({{0.10f, 3.0f}, {0.12f, -3.0f}, {0.50f, 3.0f}, {0.53f, -3.0f}});
    Prepare(mode);
    mode.InitScene();
    ASSERT_EQ(mode.gates.GetQuantity(), 2);
    // The test keeps its own references to the copies, so they outlive their time in the slots and
    // can still be compared.
    Fm3::Pointer<Fm3::Node> copyA(new Fm3::Node);
    Fm3::Pointer<Fm3::Node> copyB(new Fm3::Node);
    Fm3::Node& slots = *mode.mpDynamicFlags;

    mode.AcquireGateFlag(1, true, copyA);
    mode.AcquireGateFlag(1, true, copyB);
    mode.AcquireGateFlag(0, false, copyA);
    EXPECT_EQ(mode.gates[1].firstUses, 2);
    EXPECT_TRUE(flags[2]->forceCull);
    EXPECT_EQ(slots.GetChild(1).Get(), copyB.Get());
    // The second flag of gate 0 goes into slot gates + 0.
    EXPECT_EQ(slots.GetChild(2).Get(), copyA.Get());
    EXPECT_TRUE(flags[1]->forceCull);

    mode.ReleaseGateFlag(1, true);
    EXPECT_EQ(mode.gates[1].firstUses, 1);
    EXPECT_TRUE(flags[2]->forceCull);
    EXPECT_EQ(slots.GetChild(1).Get(), copyB.Get());

    // The last release does two things together: it empties the slot and shows the static flag
    // again, so that the gate has one visible flag at any time.
    mode.ReleaseGateFlag(1, true);
    EXPECT_EQ(mode.gates[1].firstUses, 0);
    EXPECT_FALSE(flags[2]->forceCull);
    EXPECT_FALSE(slots.GetChild(1));

    // One release more than there were acquires. The count stays at 0 instead of falling to -1,
    // which would throw off the next acquire.
    mode.ReleaseGateFlag(1, true);
    EXPECT_EQ(mode.gates[1].firstUses, 0);
    EXPECT_FALSE(flags[2]->forceCull);
    // The other gate's flag is untouched by all of it.
    EXPECT_EQ(mode.gates[0].secondUses, 1);
    EXPECT_EQ(slots.GetChild(2).Get(), copyA.Get());
}

// With three flags even the pair at 0.10 and 0.12 is not turned into a gate: the set-up logs the
// odd number once and leaves the gate list empty.
TEST_F(RaceModeSceneTest, AnOddFlagCountBuildsNoGate)
{
    PlaceFlags({{0.10f, 3.0f}, {0.12f, -3.0f}, {0.50f, 3.0f}});
    Prepare(mode);
    LineCapture log;
    mode.InitScene();
    EXPECT_EQ(CountLines(log, "found odd number of flags"), 1);
    EXPECT_EQ(mode.gates.GetQuantity(), 0);
    ASSERT_TRUE(mode.mpDynamicFlags);
    EXPECT_EQ(mode.mpDynamicFlags->GetUsedChildCount(), 0);
    // Stand-ins find no gate to stand in for.
    Fm3::Pointer<Fm3::Node> copy(new Fm3::Node);
    // Gate 0 does not exist here. The call has to notice that and return without touching the gate
    // list or filling a slot.
    mode.AcquireGateFlag(0, true, copy);
    EXPECT_EQ(mode.mpDynamicFlags->GetUsedChildCount(), 0);
}

// ---------------------------------------------------------------- set-up checks and populations

struct SetupCase
{
    const char* name;
    int weather;
    // Changes the fixture before the mode is constructed; null leaves the default track and host
    // as they are.
    std::function<void(RaceSceneFixture&)> arrange;
    // Log lines and how often each is expected (0: never).
    std::vector<std::pair<std::string, int>> logged;
    // Runs on the finished scene after the log lines have been counted; null when the log lines
    // say enough.
    std::function<void(SceneRaceMode&)> check;
};

// GoogleTest finds this overload through the namespace of SetupCase and prints the name of a
// failing case. Without it the parameter would be shown as raw bytes.
void PrintTo(const SetupCase& c, std::ostream* out)
{
    *out << c.name;
}

// Returns -1 unless there is exactly one group, which keeps a missing group apart from a group
// with 0 instances.
int EcoInstances(SceneRaceMode& mode)
{
    return mode.GetEcoGroupCount() == 1 ? mode.GetEcoGroup(0)->ecoSystem->GetInstanceCount() : -1;
}

// Reports the capacity, not the number of live particles. A missing object and one of another kind
// both give -1, the value the snow checks use for "not there".
int ParticleCount(SceneRaceMode& mode, const char* name)
{
    Fm3::Object* found = FindInScene(mode, name);
    return found && found->IsKindOf(Fm3::Particles::ClassType()) ? static_cast<Fm3::Particles*>(found)->GetCapacity()
                                                                  : -1;
}

// The table of cases is built before any fixture exists, so the helper returns a function that
// gets its fixture later. The level is captured by value because the parameter is gone by then.
std::function<void(RaceSceneFixture&)> Forest(int scenery)
{
    return [scenery](RaceSceneFixture& f) {
        f.host.sceneryLevel = scenery;
        // The 10 and 15 are the ends of the range the scenery level picks from: level 1 plants 10,
        // level 2 plants 12 (the middle, 12.5, without its fraction), level 3 and above 15.
        f.host.ecoSystems.push_back(f.EcoSystem("simple", "forest", 10, 15, {"fir"}));
    };
}

// The counterpart of Forest: checks the count and then how the planted group is set up. It also
// demands the scene root as parent, which is how the case with the missing attach node proves its
// fallback.
std::function<void(SceneRaceMode&)> Planted(int count)
{
    return [count](SceneRaceMode& mode) {
        ASSERT_EQ(mode.GetEcoGroupCount(), 1);
        EXPECT_EQ(EcoInstances(mode), count);
        EcoGroupSetup* setup = mode.GetEcoGroup(0);
        // With nothing to plant the group entry still exists, but neither the populated node nor
        // the grid is created, so the checks below would have nothing to look at.
        if (count == 0)
        {
            EXPECT_FALSE(setup->populated);
            EXPECT_FALSE(setup->grid);
            return;
        }
        ASSERT_TRUE(setup->populated);
        EXPECT_EQ(setup->populated->GetName(), Fm3::String("forest"));
        EXPECT_EQ(setup->populated->GetParent(), mode.sceneRoot.Get());
        EXPECT_TRUE(setup->grid);
        // Blended, cut off below half alpha, faded out toward the view
        // distance; a forest keeps its back-face culling.
        auto* alpha = static_cast<Fm3::AlphaState*>(setup->populated->GetGlobalState(Fm3::GlobalState::Alpha));
        ASSERT_NE(alpha, nullptr);
        EXPECT_TRUE(alpha->blendEnabled);
        EXPECT_TRUE(alpha->testEnabled);
        EXPECT_EQ(alpha->testFunction, 6);
        EXPECT_EQ(alpha->reference, 0.5f);
        ASSERT_GE(setup->populated->GetEffectCount(), 1);
        auto* spot = dynamic_cast<Fm3::AlphaSpotEffect*>(setup->populated->GetEffect(0));
        ASSERT_NE(spot, nullptr);
        // The scale goes with the inverse of the view distance: 0.0005 at 1000 m, 0.0025 at 200 m.
        // Both horizontal axes get the same value, so the fade is equal in x and z.
        EXPECT_FLOAT_EQ(spot->GetSpotScale().x, 0.5f / mode.GetViewDistance());
        EXPECT_FLOAT_EQ(spot->GetSpotScale().z, 0.5f / mode.GetViewDistance());
        EXPECT_EQ(setup->populated->GetGlobalState(Fm3::GlobalState::Cull), nullptr);
    };
}

// Trees, crowds and fan flags are seen from both sides.
std::function<void(SceneRaceMode&)> BothSidesShown()
{
    return [](SceneRaceMode& mode) {
        ASSERT_EQ(mode.GetEcoGroupCount(), 3);
        for (int i = 0; i < 3; ++i)
        {
            EcoGroupSetup* setup = mode.GetEcoGroup(i);
            SCOPED_TRACE(setup->name.GetText());
            ASSERT_TRUE(setup->populated);
            // A cull state has to be present and switched off. The forest, by contrast, carries no
            // cull state at all.
            auto* cull = static_cast<Fm3::CullState*>(setup->populated->GetGlobalState(Fm3::GlobalState::Cull));
            ASSERT_NE(cull, nullptr);
            EXPECT_FALSE(cull->enabled);
        }
    };
}

std::function<void(RaceSceneFixture&)> ParticleLevel(int level)
{
    return [level](RaceSceneFixture& f) { f.host.particleLevel = level; };
}

// The first count is for the falling snow, the second for the ground snow; -1 demands that the
// system is absent. Ground snow has 400, 800 and 1000 particles at levels 1, 2 and 3, and none at
// the tested levels 0 and 4.
std::function<void(SceneRaceMode&)> Snow(int falling, int ground)
{
    return [falling, ground](SceneRaceMode& mode) {
        EXPECT_EQ(ParticleCount(mode, "ParticleFallingSnow"), falling);
        EXPECT_EQ(ParticleCount(mode, "ParticleSnow"), ground);
    };
}

// Has no mode member on purpose of order: the test body creates the mode after the case has
// arranged its fixture.
class RaceSetupTest : public ::testing::TestWithParam<SetupCase>, public RaceSceneFixture
{
};

TEST_P(RaceSetupTest, LogsWhatIsMissingAndPopulatesByTheOptions)
{
    const SetupCase& c = GetParam();
    if (c.arrange)
        c.arrange(*this);
    // Created after the arranging, so that the constructor and the set-up both see the host and
    // scene as the case wants them.
    SceneRaceMode mode;
    Prepare(mode, c.weather);
    // The capture begins after Prepare, so the counts cover what InitScene itself logs.
    LineCapture log;
    mode.InitScene();
    for (const auto& [line, times] : c.logged)
        EXPECT_EQ(CountLines(log, line), times) << line;
    // The scene is built whatever was missing.
    EXPECT_EQ(mode.sceneRoot.Get(), scene.root.Get());
    ASSERT_NE(mode.terrain, nullptr);
    if (c.check)
        c.check(mode);
}

// Each row holds a name, the weather, the arranging, the expected log lines and a final check. A
// row with an empty log list leaves the log unchecked; to rule a line out it must be listed with
// 0.
const SetupCase SetupCases[] = {
    {"complete", 0, nullptr,
     {{"no skier shadow color definition for track 7", 1},
      {"trackcurve missing (trackCurveShape)", 0},
      {"invalid start position: > track curve length!", 0},
      {"missing checkpoints!", 0},
      {"missing terrain map", 0}},
     [](SceneRaceMode& mode) {
         EXPECT_TRUE(mode.trackCurve);
         // The scene root's timings are listed under the statistics root.
         EXPECT_EQ(mode.sceneRoot->GetName(), Fm3::String("SceneRoot"));
         ASSERT_NE(mode.sceneRoot->GetProfilingTimer(), nullptr);
         ASSERT_NE(Fm3::GetStatisticsRoot(), nullptr);
         EXPECT_EQ(mode.sceneRoot->GetProfilingTimer()->GetParent(), Fm3::GetStatisticsRoot());
         EXPECT_EQ(mode.sceneRoot->GetProfilingTimer()->GetName(), Fm3::String("SceneRoot"));
         ASSERT_NE(mode.featureMap, nullptr);
         ASSERT_NE(mode.worldShadowMap, nullptr);
         // The pictures of the track folder, over the map mesh.
         EXPECT_EQ(mode.featureMap->GetValue(0.0f, 100.0f, false), 200);
         // The two maps give different values at the same place, 200 and 100, so swapped pictures
         // would be noticed.
         EXPECT_EQ(mode.worldShadowMap->GetValue(0.0f, 100.0f, false), 100);
         EXPECT_TRUE(mode.mpSkybox);
         // The host defines no shadow colour here, which is why the log line above is expected
         // once. The fallback colour is checked by its sum alone: the four components add up to 2.
         EXPECT_EQ(mode.skierShadowColor.r + mode.skierShadowColor.g + mode.skierShadowColor.b +
                       mode.skierShadowColor.a,
                   2.0f);
         // The terrain meshes are lit by the world light; the sky is drawn
         // without the depth test.
         auto* track = static_cast<Fm3::Spatial*>(FindInScene(mode, "trackShape"));
         // Exactly one light: the world light is attached to the track shape once and nothing else
         // shines on it.
         ASSERT_EQ(track->GetLightCount(), 1);
         EXPECT_EQ(track->GetLightAt(0), mode.mpWorldLight.Get());
         auto* skyDepth = static_cast<Fm3::ZBufferState*>(mode.mpSkybox->GetGlobalState(Fm3::GlobalState::ZBuffer));
         ASSERT_NE(skyDepth, nullptr);
         EXPECT_FALSE(skyDepth->enabled);
         // Without a followed racer the panorama camera flies the track curve.
         ASSERT_TRUE(mode.mpPanoramaCamera);
         EXPECT_EQ(mode.mpPanoramaCamera->GetParent(), mode.sceneRoot.Get());
         ASSERT_EQ(mode.mpPanoramaCamera->GetControllerCount(), 1);
         auto* flight = dynamic_cast<PanoramaCameraController*>(mode.mpPanoramaCamera->GetController(0));
         ASSERT_NE(flight, nullptr);
         EXPECT_EQ(flight->curve, mode.trackCurve.Get());
         EXPECT_EQ(flight->speed, 25.0f);
         EXPECT_EQ(flight->aspect, 0.75f);
         EXPECT_EQ(flight->nearPlane, 1.0f);
         EXPECT_EQ(flight->farPlane, 1000.0f);
         EXPECT_EQ(flight->distance, 0.0f);
         Fm3::Vector3f view;
         // The call needs a vector to write into, but its content is not checked, just the camera
         // that is returned.
         EXPECT_EQ(mode.GetActiveCamera(view), mode.mpPanoramaCamera);
         // Every camera zone of the "_cam" file, in file order.
         ASSERT_GE(mode.cameraZones.GetQuantity(), 2);
         EXPECT_EQ(mode.cameraZones[0]->GetName(), Fm3::String("start"));
     }},
    {"markers and hidden helpers", 0,
     [](RaceSceneFixture& f) {
         // A single triangle is enough: the set-up goes by the name "markersShape". It has to be
         // in the scene before InitScene runs, like the node below.
         f.scene.root->AttachChild(DemoData::MakeMesh("markersShape", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}));
         Fm3::Pointer<Fm3::Node> invisible(new Fm3::Node);
         invisible->SetName("invisible");
         f.scene.root->AttachChild(invisible);
     },
     {},
     [](SceneRaceMode& mode) {
         // The markers are depth-tested but leave the depth alone.
         auto* markers = static_cast<Fm3::Spatial*>(FindInScene(mode, "markersShape"));
         ASSERT_NE(markers, nullptr);
         auto* depth = static_cast<Fm3::ZBufferState*>(markers->GetGlobalState(Fm3::GlobalState::ZBuffer));
         ASSERT_NE(depth, nullptr);
         EXPECT_TRUE(depth->enabled);
         EXPECT_FALSE(depth->writable);
         // The node is still found by name, so it is hidden by culling and not removed from the
         // scene.
         EXPECT_TRUE(static_cast<Fm3::Spatial*>(FindInScene(mode, "invisible"))->forceCull);
     }},
    {"no track curve", 0,
     [](RaceSceneFixture& f) {
         f.scene.curves.erase(std::remove_if(f.scene.curves.begin(), f.scene.curves.end(),
                                             [](const auto& curve) {
                                                 return curve->GetName() == Fm3::String("trackCurveShape");
                                             }),
                              f.scene.curves.end());
         // With a curve, an empty list would log "missing checkpoints!". Emptying it here proves
         // that this check is skipped when the curve is missing.
         f.host.track.checkpoints.RemoveAll();
     },
     // The curve checks are skipped without a curve.
     {{"trackcurve missing (trackCurveShape)", 1}, {"missing checkpoints!", 0}},
     [](SceneRaceMode& mode) {
         EXPECT_FALSE(mode.trackCurve);
         // Just the one named curve was erased; the others are still taken over by the mode.
         EXPECT_GT(mode.curveShapes.GetQuantity(), 0);
     }},
    {"start beyond the curve", 0, [](RaceSceneFixture& f) { f.host.track.startPosition = 250000; },
     {{"invalid start position: > track curve length!", 1}}, nullptr},
    {"no checkpoints", 0, [](RaceSceneFixture& f) { f.host.track.checkpoints.RemoveAll(); },
     {{"missing checkpoints!", 1}}, nullptr},
    {"checkpoints beyond the curve", 0,
     [](RaceSceneFixture& f) {
         // Appended to the checkpoints the track already has. The line is logged for each one
         // beyond the curve, so two of them give a count of 2.
         f.host.track.checkpoints.Append(300);
         f.host.track.checkpoints.Append(400);
     },
     {{"checkpoint length > track curve length!", 2}}, nullptr},
    {"no terrain map", 0, [](RaceSceneFixture& f) { f.Remove("terrainMapShape"); }, {{"missing terrain map", 1}},
     [](SceneRaceMode& mode) {
         // Both maps are laid over the terrain map mesh, so without the mesh neither can be made.
         EXPECT_EQ(mode.featureMap, nullptr);
         EXPECT_EQ(mode.worldShadowMap, nullptr);
     }},
    // Without its picture a map would read every place as outside the race
    // area: it is left out, the other one stays.
    {"no area picture", 0, [](RaceSceneFixture& f) { f.files->files.erase("textures/tra/area.png"); },
     {{"missing feature map textures/tra/area.png", 1}, {"missing feature map textures/tra/worldShadowSmall.png", 0}},
     [](SceneRaceMode& mode) {
         EXPECT_EQ(mode.featureMap, nullptr);
         ASSERT_NE(mode.worldShadowMap, nullptr);
         EXPECT_EQ(mode.worldShadowMap->GetValue(0.0f, 100.0f, false), 100);
     }},
    {"scenery 2", 0, Forest(2), {{"Initializing ecosystem forest", 1}}, Planted(12)},
    {"scenery 1", 0, Forest(1), {}, Planted(10)},
    {"scenery 3", 0, Forest(3), {}, Planted(15)},
    {"scenery above 3", 0, Forest(5), {}, Planted(15)},
    {"scenery missing", 0, Forest(-1), {}, Planted(0)},
    {"scenery 0", 0, Forest(0), {}, Planted(0)},
    {"trees crowd and fan flags", 0,
     [](RaceSceneFixture& f) {
         f.host.sceneryLevel = 1;
         // The three groups have the same type and the same range and differ in their id alone, so
         // it is the id that turns the culling off.
         for (const char* id : {"trees", "crowd", "fanflags"})
             f.host.ecoSystems.push_back(f.EcoSystem("simple", id, 3, 5, {"fir"}));
     },
     {}, BothSidesShown()},
    {"negative counts", 0,
     [](RaceSceneFixture& f) {
         f.host.sceneryLevel = 2;
         // Both ends of the range are negative. The number to plant is held at 0, as the "0/0" of
         // the log line shows, and the group remains in the list.
         f.host.ecoSystems.push_back(f.EcoSystem("simple", "forest", -10, -4, {"fir"}));
     },
     {{"EcoSystem::Populate: created 0/0 instances", 1}},
     [](SceneRaceMode& mode) {
         ASSERT_EQ(mode.GetEcoGroupCount(), 1);
         EXPECT_EQ(EcoInstances(mode), 0);
     }},
    {"unknown eco type", 0,
     [](RaceSceneFixture& f) {
         f.host.sceneryLevel = 2;
         // The type is unknown and two plants are named, "a" and "b". The complaint comes once for
         // each of them, hence the count of 2, and the group is left without any type.
         f.host.ecoSystems.push_back(f.EcoSystem("bushes", "forest", 10, 15, {"a", "b"}));
     },
     {{"RaceMode::InitScene: unknown eco group type: bushes", 2}},
     [](SceneRaceMode& mode) {
         ASSERT_EQ(mode.GetEcoGroupCount(), 1);
         EXPECT_EQ(mode.GetEcoGroup(0)->ecoSystem->GetTypeCount(), 0);
         EXPECT_EQ(EcoInstances(mode), 0);
     }},
    {"attach node named", 0,
     [](RaceSceneFixture& f) {
         Fm3::Pointer<Fm3::Node> woods(new Fm3::Node);
         woods->SetName("woods");
         f.scene.root->AttachChild(woods);
         f.host.sceneryLevel = 1;
         f.host.ecoSystems.push_back(f.EcoSystem("simple", "forest", 10, 15, {"fir"}));
         // Set on the entry just appended, so it must follow the push_back. The name has to match
         // the node attached to the scene root above.
         f.host.ecoSystems.back().attachGroup = Fm3::String("woods");
     },
     {{"RaceMode::PrepareEcoSystems: attach node not found: \"woods\"", 0}},
     [](SceneRaceMode& mode) {
         ASSERT_EQ(mode.GetEcoGroupCount(), 1);
         ASSERT_TRUE(mode.GetEcoGroup(0)->populated);
         EXPECT_EQ(mode.GetEcoGroup(0)->populated->GetParent(), FindInScene(mode, "woods"));
         EXPECT_EQ(EcoInstances(mode), 10);
     }},
    {"attach node missing", 0,
     [](RaceSceneFixture& f) {
         f.host.sceneryLevel = 1;
         f.host.ecoSystems.push_back(f.EcoSystem("simple", "forest", 10, 15, {"fir"}));
         // No node of this name is in the scene. The group is logged once and goes under the scene
         // root instead, with its 10 instances planted all the same.
         f.host.ecoSystems.back().attachGroup = Fm3::String("woods");
     },
     {{"RaceMode::PrepareEcoSystems: attach node not found: \"woods\"", 1}}, Planted(10)},
    {"particles 1", 0, ParticleLevel(1), {}, Snow(-1, 400)},
    {"particles 2", 0, ParticleLevel(2), {}, Snow(-1, 800)},
    {"particles 3", 0, ParticleLevel(3), {}, Snow(-1, 1000)},
    {"particles 0", 0, ParticleLevel(0), {}, Snow(-1, -1)},
    {"particles 4", 0, ParticleLevel(4), {}, Snow(-1, -1)},
    {"shadow colour of the weather", 4,
     [](RaceSceneFixture& f) {
         // Level 1 is needed for the ground snow to exist at all; its colour is checked below.
         f.host.particleLevel = 1;
         f.host.hasShadowColor = true;
         // The two shadow colours differ in every component, so taking the sunny one under weather
         // 4 would show at once.
         f.host.sunnyShadow = Fm3::ColorRGBA(0.1f, 0.1f, 0.1f, 1.0f);
         f.host.snowyShadow = Fm3::ColorRGBA(0.95f, 0.3f, 0.5f, 0.6f);
     },
     {{"no skier shadow color definition for track 7", 0}},
     [](SceneRaceMode& mode) {
         EXPECT_EQ(mode.skierShadowColor.r, 0.95f);
         EXPECT_EQ(mode.skierShadowColor.a, 0.6f);
         // The ground snow is a little lighter than the shadow, at most white.
         auto* snow = static_cast<Fm3::Particles*>(FindInScene(mode, "ParticleSnow"));
         ASSERT_NE(snow, nullptr);
         // Each component is the shadow's plus 0.1, limited to 1: red 0.95 would become 1.05 and
         // stays at 1, green goes from 0.3 to 0.4 and blue from 0.5 to 0.6.
         EXPECT_EQ(snow->GetColorA().r, 1.0f);
         EXPECT_FLOAT_EQ(snow->GetColorA().g, 0.4f);
         EXPECT_FLOAT_EQ(snow->GetColorA().b, 0.6f);
     }},
    {"snowfall", 4, ParticleLevel(2), {},
     [](SceneRaceMode& mode) {
         EXPECT_FALSE(mode.mpSkybox);
         // Calls the check of the particle cases directly. Falling snow appears in this weather,
         // whereas the sunny cases at the same level have ground snow alone.
         Snow(800, 800)(mode);
         EXPECT_FLOAT_EQ(mode.GetViewDistance(), 200.0f);
         // Both systems feel the same three forces and fall onto the terrain;
         // the ground snow is lit by the world shadow map.
         auto* falling = static_cast<Fm3::ParticleSystem*>(mode.mpFallingSnow.Get());
         auto* ground = static_cast<Fm3::ParticleSystem*>(mode.mpGroundSnow.Get());
         ASSERT_NE(falling, nullptr);
         ASSERT_NE(ground, nullptr);
         for (int i = 0; i < 3; ++i)
         {
             EXPECT_NE(falling->GetForce(i), nullptr);
             // The same force objects serve both systems, so a change to one of them is felt by
             // the falling and the ground snow alike.
             EXPECT_EQ(falling->GetForce(i), ground->GetForce(i));
         }
         EXPECT_EQ(falling->GetColliderCount(), 1);
         EXPECT_EQ(ground->GetColliderCount(), 1);
         EXPECT_EQ(falling->GetDistributionMap(), nullptr);
         ASSERT_EQ(ground->GetDistributionMap(), mode.worldShadowMap);
         EXPECT_EQ(ground->GetDistributionMap()->GetValue(0.0f, 100.0f, false), 100);
         // The falling snow fills its box once and keeps every flake.
         falling->Update(1.0);
         falling->Update(2.5);
         EXPECT_EQ(falling->GetLiveCount(), 800);
         // After this long step the count is still the full capacity of 800. As the emitter is
         // gone by now, no new flake could have made up for a lost one.
         falling->Update(30.0);
         EXPECT_EQ(falling->GetLiveCount(), 800);
         EXPECT_EQ(falling->GetEmitter(0), nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Scenes, RaceSetupTest, ::testing::ValuesIn(SetupCases),
                         [](const ::testing::TestParamInfo<SetupCase>& info) {
                             // GoogleTest allows letters, digits and underscores in these names
                             // and wants each one once. Spaces are the only characters replaced,
                             // so a new case needs a unique name without other punctuation.
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Every kind but the fan flags has its cells merged by the proximity grid;
// only billboards face the camera; only fan flags move every frame.
TEST_F(RaceModeSceneTest, EachEcoKindGivesItsGridMergingAndFacing)
{
    struct KindCase
    {
        const char* type;
        int batch;
        int cameraFacing;
        int animated;
    };
    // The order matters: the groups are appended to the host in this order and group i is later
    // compared with row i.
    const KindCase cases[] = {
        {"billboards", 1, 1, 0},
        {"compounds", 1, 0, 0},
        {"fanflags", 0, 0, 1},
        {"simple", 1, 0, 0},
    };
    // Level 0 plants nothing, yet the groups and their settings are still created, so the kinds
    // can be compared without building any plants.
    host.sceneryLevel = 0;
    for (const KindCase& c : cases)
        host.ecoSystems.push_back(EcoSystem(c.type, c.type, 10, 15, {"fir"}));
    Prepare(mode);
    mode.InitScene();
    ASSERT_EQ(mode.GetEcoGroupCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(cases[i].type);
        const EcoGroupSetup* setup = mode.GetEcoGroup(i);
        EXPECT_EQ(setup->name, Fm3::String(cases[i].type));
        EXPECT_EQ(setup->batch, cases[i].batch);
        EXPECT_EQ(setup->cameraFacing, cases[i].cameraFacing);
        EXPECT_EQ(setup->animated, cases[i].animated);
    }
}

} // namespace

namespace
{

// ---------------------------------------------------------------- sounds

TEST_F(RaceModeSceneTest, TheSceneSoundsAreGroupedAndTheStartBeepIsAskedToPlay)
{
    Fm3::Pointer<Fm3::Node> sounds(new Fm3::Node);
    sounds->SetName("sounds");
    // The test keeps its own reference to the channel and reads the request from it, so no sound
    // file has to be loaded.
    Fm3::Pointer<Fm3::Channel> beep(new Fm3::Channel);
    Fm3::Pointer<Fm3::SoundNode> beepNode(new Fm3::SoundNode(beep));
    beepNode->SetName("startbeep_SNode");
    // The start beep is found by its node name below the node named "sounds"; both must hang in
    // the scene before InitScene looks for them.
    sounds->AttachChild(beepNode);
    scene.root->AttachChild(sounds);
    Prepare(mode);
    mode.InitScene();
    EXPECT_EQ(mode.mpSounds.Get(), sounds.Get());
    EXPECT_TRUE(mode.mpSceneSoundGroup);
    // Setting up the scene must not start the beep; the request appears with PlayStartBeep.
    EXPECT_EQ(beep->request, Fm3::Channel::RequestNone);
    mode.PlayStartBeep();
    EXPECT_EQ(beep->request, Fm3::Channel::RequestPlay);
}

TEST_F(RaceModeSceneTest, WithoutSoundsTheStartBeepIsLeftOut)
{
    Prepare(mode);
    mode.InitScene();
    EXPECT_FALSE(mode.mpSounds);
    // There is nothing to check afterwards: the test passes if the call returns without reaching
    // through the null sounds node.
    mode.PlayStartBeep();
}

} // namespace

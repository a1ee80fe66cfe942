/*
 * Builds small scene trees by hand, runs one pass over them and reads back what it left: world
 * transformations and bounds, gathered render states and lights, drawn leaves, selected effects.
 * The results are snapshots, so bounds have to be updated before culling, and states and lights
 * gathered again after a change. SpatialTest installs the factories before each test; CullTest
 * adds a camera, a recording renderer and one list into which its leaves write their draws. The
 * stream tests save a node and load it again, in two cases after patching links in the saved
 * bytes.
 */
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/log/StatisticsTimer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace Fm3;
using namespace SceneTesting;

namespace
{

class SpatialTest : public ::testing::Test
{
protected:
    // CullTest overrides this, so its own SetUp has to call it explicitly.
    void SetUp() override { InstallSceneFactories(); }
};

// --- World update -------------------------------------------------------------

TEST_F(SpatialTest, MovedParentMovesChildAndContainsItsBound)
{
    Pointer<Node> root(new Node);
    // The second argument is the radius. The two leaves differ in size and direction, so the
    // root's bound must be merged from both and cannot simply be copied from one child.
    Pointer<TestLeaf> near(new TestLeaf("near", 0.5f));
    Pointer<TestLeaf> far(new TestLeaf("far", 2.0f));
    near->local.SetTranslate(Vector3f(1, 0, 0));
    far->local.SetTranslate(Vector3f(0, -6, 0));
    root->AttachChild(near);
    root->AttachChild(far);
    root->UpdateTransformsAndBounds(0.0, true);

    // Only the root's local transformation changes here; the children's new places must come from
    // composing it with their unchanged local ones: 10 + 1 = 11 for near, (10, 0, 0) + (0, -6, 0)
    // for far.
    root->local.SetTranslate(Vector3f(10, 0, 0));
    root->UpdateTransformsAndBounds(1.0, true);

    EXPECT_EQ(near->world.GetTranslate(), Vector3f(11, 0, 0));
    EXPECT_EQ(far->world.GetTranslate(), Vector3f(10, -6, 0));
    BoundingVolume* bound = root->GetWorldBound();
    // Extreme points of the moved spheres: near, at x = 11 with radius 0.5, reaches from 10.5 to
    // 11.5; far, at (10, -6, 0) with radius 2, reaches down to y = -8 and right to x = 12.
    for (const Vector3f& p :
         {Vector3f(11.5f, 0, 0), Vector3f(10.5f, 0, 0), Vector3f(10, -8, 0), Vector3f(12, -6, 0)})
        EXPECT_TRUE(bound->Contains(p)) << p.x << " " << p.y;
    // The bound has to be rebuilt, not grown. If the update merged the children into the bound of
    // the first pass, the origin could still lie inside.
    EXPECT_FALSE(bound->Contains(Vector3f(0, 0, 0)));
}

TEST_F(SpatialTest, WorldSetFromOutsideStaysWhileControllersRun)
{
    Pointer<Node> root(new Node);
    Pointer<TestLeaf> leaf(new TestLeaf("leaf"));
    root->AttachChild(leaf);
    // The flag tells the update to keep the world transformation it finds. The leaf's local one is
    // the identity, so without the flag the update below would give the leaf the root's place, (1,
    // 2, 3), instead of (5, 5, 5).
    leaf->worldIsCurrent = true;
    leaf->world.SetTranslate(Vector3f(5, 5, 5));

    // The controllers hang in three different places, on the leaf itself, on a state and on a
    // light, so a single update from the root has to reach all three.
    CountingController* own = new CountingController;
    CountingController* onState = new CountingController;
    CountingController* onLight = new CountingController;
    leaf->AttachController(own);
    Pointer<AlphaState> alpha(new AlphaState);
    alpha->AttachController(onState);
    leaf->SetGlobalState(alpha);
    Pointer<Light> light(new Light(Light::Point));
    light->AttachController(onLight);
    leaf->AttachLight(light);

    root->local.SetTranslate(Vector3f(1, 2, 3));
    root->UpdateTransformsAndBounds(1.0, true);

    EXPECT_EQ(leaf->world.GetTranslate(), Vector3f(5, 5, 5));
    EXPECT_EQ(root->world.GetTranslate(), Vector3f(1, 2, 3));
    // Exactly one run each: 0 would mean that the flag on the leaf also skips its controllers, 2
    // that one update visits a state or a light twice.
    EXPECT_EQ(own->runs, 1);
    EXPECT_EQ(onState->runs, 1);
    EXPECT_EQ(onLight->runs, 1);
}

TEST_F(SpatialTest, InitiatorRefreshesTheAncestorsBounds)
{
    Pointer<Node> root(new Node);
    Pointer<Node> middle(new Node);
    Pointer<TestLeaf> leaf(new TestLeaf("leaf", 1.0f));
    root->AttachChild(middle);
    middle->AttachChild(leaf);
    root->UpdateTransformsAndBounds(0.0, true);

    // Far outside the first bounds: the leaf has radius 1 and sat at the origin, so the ancestors'
    // bounds cannot contain x = 20 before they are refreshed.
    const Vector3f moved(20, 0, 0);
    leaf->local.SetTranslate(moved);
    // With false the leaf is not the initiator of the update. It refreshes itself and leaves the
    // ancestors alone, as it would inside a larger update where the parent merges the bounds on
    // its own way back up.
    leaf->UpdateTransformsAndBounds(1.0, false);
    EXPECT_TRUE(leaf->GetWorldBound()->Contains(moved));
    EXPECT_FALSE(middle->GetWorldBound()->Contains(moved));
    EXPECT_FALSE(root->GetWorldBound()->Contains(moved));

    // With true the leaf is the initiator, so after its own update the bounds are merged again
    // along the parent chain, through middle up to root.
    leaf->UpdateTransformsAndBounds(2.0, true);
    EXPECT_TRUE(middle->GetWorldBound()->Contains(moved));
    EXPECT_TRUE(root->GetWorldBound()->Contains(moved));
    // The ancestors' transformations were not touched.
    EXPECT_TRUE(root->world.IsIdentity());
}

TEST_F(SpatialTest, BoundToRootFollowsAWorldSetFromOutside)
{
    Pointer<Node> root(new Node);
    Pointer<Node> middle(new Node);
    Pointer<TestLeaf> leaf(new TestLeaf("leaf", 1.0f));
    root->AttachChild(middle);
    middle->AttachChild(leaf);
    root->UpdateTransformsAndBounds(0.0, true);

    // A physics body places the leaf: only the bounds follow, no transforms.
    const Vector3f placed(0, 0, -30);
    // Written straight into the world transformation. The local one stays the identity, so a
    // normal update of transformations would overwrite this place.
    leaf->world.SetTranslate(placed);
    // A trap: this change stays pending. If the call below recomposed transformations, the root's
    // world would become (5, 0, 0) and the identity check would fail.
    root->local.SetTranslate(Vector3f(5, 0, 0));
    leaf->UpdateBoundToRoot();
    // The leaf's own bound is recomputed from its world transformation first; the ancestors then
    // merge the new bound, which is why all three contain the placed point.
    EXPECT_EQ(leaf->GetWorldBound()->GetCenter(), placed);
    EXPECT_TRUE(middle->GetWorldBound()->Contains(placed));
    EXPECT_TRUE(root->GetWorldBound()->Contains(placed));
    EXPECT_TRUE(root->world.IsIdentity());
    EXPECT_EQ(leaf->world.GetTranslate(), placed);
}

TEST_F(SpatialTest, NodeWithBoundSetFromOutsideKeepsIt)
{
    Pointer<Node> root(new Node);
    Pointer<TestLeaf> leaf(new TestLeaf("leaf", 1.0f));
    leaf->local.SetTranslate(Vector3f(3, 0, 0));
    root->AttachChild(leaf);
    // The flag stops the node from rebuilding its bound out of its children. The sphere set here,
    // at y = 100 with radius 1, does not touch the leaf at x = 3, so any merging would show as a
    // different centre or radius.
    root->worldBoundIsCurrent = true;
    root->GetWorldBound()->SetCenter(Vector3f(0, 100, 0));
    root->GetWorldBound()->SetRadius(1.0f);
    root->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(root->GetWorldBound()->GetCenter(), Vector3f(0, 100, 0));
    EXPECT_EQ(root->GetWorldBound()->GetRadius(), 1.0f);
}

// --- Render states and lights -----------------------------------------------

TEST_F(SpatialTest, NearestStateOfEachKindReachesEachGeometry)
{
    // root -> [group (alpha A, cull C) -> [own (alpha B), sibling], elsewhere]
    Pointer<Node> root(new Node);
    // Checks inheritance by identity: each state is its own object, so comparing addresses tells
    // which node a state came from. The child order matters too, since elsewhere is visited after
    // group and must not see what group pushed.
    Pointer<Node> group(new Node);
    Pointer<TestLeaf> own(new TestLeaf("own"));
    Pointer<TestLeaf> sibling(new TestLeaf("sibling"));
    Pointer<TestLeaf> elsewhere(new TestLeaf("elsewhere"));
    root->AttachChild(group);
    root->AttachChild(elsewhere);
    group->AttachChild(own);
    group->AttachChild(sibling);

    Pointer<AlphaState> groupAlpha(new AlphaState);
    Pointer<AlphaState> ownAlpha(new AlphaState);
    Pointer<CullState> groupCull(new CullState);
    group->SetGlobalState(groupAlpha);
    group->SetGlobalState(groupCull);
    own->SetGlobalState(ownAlpha);
    // With null for both stacks this call is the entry of the pass: nothing is handed down from a
    // parent. Calls that start below the root look the same, and the fog check at the end shows
    // that the ancestors' states are then collected first.
    root->UpdateRenderStateStacks(nullptr, nullptr);

    EXPECT_EQ(Current(own, GlobalState::Alpha), ownAlpha);
    EXPECT_EQ(Current(sibling, GlobalState::Alpha), groupAlpha);
    // The group's alpha and cull states must have been popped when the pass left the group. The
    // root sets no state, so elsewhere falls back to the defaults.
    EXPECT_EQ(Current(elsewhere, GlobalState::Alpha), GlobalState::GetDefault(GlobalState::Alpha));
    EXPECT_EQ(Current(own, GlobalState::Cull), groupCull);
    EXPECT_EQ(Current(elsewhere, GlobalState::Cull), GlobalState::GetDefault(GlobalState::Cull));
    // The loop has to leave out Alpha and Cull, which own receives from the tree, so it starts at
    // Dither and relies on the order of the enum values. A newly added kind is covered as long as
    // it comes before KindCount.
    for (int kind = GlobalState::Dither; kind < GlobalState::KindCount; ++kind)
        EXPECT_EQ(Current(own, kind), GlobalState::GetDefault(kind)) << kind;

    // An update entered below the root still sees the root's states.
    Pointer<FogState> rootFog(new FogState);
    root->SetGlobalState(rootFog);
    // Setting a state changes only the node's list. The geometry keeps what the last pass
    // gathered, so the default is still expected until the next pass.
    EXPECT_EQ(Current(sibling, GlobalState::Fog), GlobalState::GetDefault(GlobalState::Fog));
    group->UpdateRenderStateStacks(nullptr, nullptr);
    EXPECT_EQ(Current(sibling, GlobalState::Fog), rootFog);
    EXPECT_EQ(Current(sibling, GlobalState::Alpha), groupAlpha);
}

TEST_F(SpatialTest, LightsOnThePathReachTheGeometryRootFirst)
{
    Pointer<Node> root(new Node);
    Pointer<Node> group(new Node);
    Pointer<TestLeaf> inside(new TestLeaf("inside"));
    Pointer<TestLeaf> outside(new TestLeaf("outside"));
    root->AttachChild(group);
    root->AttachChild(outside);
    group->AttachChild(inside);
    Pointer<Light> sun(new Light(Light::Directional));
    Pointer<Light> lamp(new Light(Light::Point));
    Pointer<Light> spot(new Light(Light::Spot));
    root->AttachLight(sun);
    group->AttachLight(lamp);
    inside->AttachLight(spot);
    // The second attachment of the same light is ignored; otherwise the light would be listed, and
    // later gathered, twice.
    inside->AttachLight(spot);
    EXPECT_EQ(inside->GetLightCount(), 1);

    // Attached and gathered lights are separate lists: the leaf already holds one light of its
    // own, but the gathered list is filled only by the state pass.
    EXPECT_EQ(inside->GetGatheredLightCount(), 0);
    root->UpdateRenderStateStacks(nullptr, nullptr);
    ASSERT_EQ(inside->GetGatheredLightCount(), 3);
    // The order is that of the path from the root down: the root's light, the group's, then the
    // leaf's own.
    EXPECT_EQ(inside->GetGatheredLight(0), sun);
    EXPECT_EQ(inside->GetGatheredLight(1), lamp);
    EXPECT_EQ(inside->GetGatheredLight(2), spot);
    // The group's lamp has to be taken off the light stack before the pass goes on to outside,
    // which therefore sees only the root's light.
    ASSERT_EQ(outside->GetGatheredLightCount(), 1);
    EXPECT_EQ(outside->GetGatheredLight(0), sun);

    // Detaching does not reach into the leaf's gathered list: it still holds 3 lights until the
    // next pass leaves sun and spot.
    group->DetachAllLights();
    EXPECT_EQ(inside->GetGatheredLightCount(), 3);
    root->UpdateRenderStateStacks(nullptr, nullptr);
    EXPECT_EQ(inside->GetGatheredLightCount(), 2);
}

TEST_F(SpatialTest, SecondStateOfAKindReplacesTheFirst)
{
    Pointer<Node> node(new Node);
    Pointer<AlphaState> first(new AlphaState);
    Pointer<AlphaState> second(new AlphaState);
    Pointer<ZBufferState> depth(new ZBufferState);
    node->SetGlobalState(first);
    node->SetGlobalState(depth);
    // One reference is held by the local pointer and one by the node. The counts below follow the
    // node's share as states are replaced and removed.
    EXPECT_EQ(first->GetReferences(), 2);

    // A new kind enters at the front, so depth, set after first, stands at index 0 and the alpha
    // state at 1. The replacement takes over index 1; removing the old state and entering the new
    // one at the front would put second at 0.
    node->SetGlobalState(second);
    EXPECT_EQ(node->GetGlobalState(GlobalState::Alpha), second);
    EXPECT_EQ(node->GetGlobalStateCount(), 2);
    EXPECT_EQ(first->GetReferences(), 1);
    EXPECT_EQ(second->GetReferences(), 2);
    // Replaced in place: the list keeps its order.
    EXPECT_EQ(node->GetGlobalStateAt(0), depth);
    EXPECT_EQ(node->GetGlobalStateAt(1), second);

    // Setting the state that is already there must neither add a second entry nor change its
    // reference count, which stays at 2.
    node->SetGlobalState(second);
    EXPECT_EQ(node->GetGlobalStateCount(), 2);
    EXPECT_EQ(second->GetReferences(), 2);

    node->RemoveGlobalState(GlobalState::Alpha);
    EXPECT_EQ(node->GetGlobalState(GlobalState::Alpha), nullptr);
    EXPECT_EQ(second->GetReferences(), 1);
    // Removing a kind that is no longer present does nothing: the depth state remains as the only
    // entry.
    node->RemoveGlobalState(GlobalState::Alpha);
    EXPECT_EQ(node->GetGlobalStateCount(), 1);
}

TEST_F(SpatialTest, OverflowedStackLeavesAnEmptySlotThatReadsAsTheDefault)
{
    // root (alpha R, a light) -> [chain of 70 nodes, each with its own alpha
    // and light, ending in deep; then beside]
    Pointer<Node> root(new Node);
    Pointer<AlphaState> rootAlpha(new AlphaState);
    Pointer<Light> rootLight(new Light(Light::Point));
    root->SetGlobalState(rootAlpha);
    root->AttachLight(rootLight);
    // Walks down the chain as it grows. A raw pointer is enough, because each new node is attached
    // to its parent before it becomes the next link.
    Node* link = root;
    std::vector<Pointer<Light>> chainLights;
    // With the root there are 71 alpha states and 71 lights on the path to deep, more than the 64
    // entries that are stored.
    for (int i = 0; i < 70; ++i)
    {
        Node* next = new Node;
        next->SetGlobalState(new AlphaState);
        chainLights.push_back(Pointer<Light>(new Light(Light::Point)));
        next->AttachLight(chainLights.back());
        link->AttachChild(next);
        link = next;
    }
    Pointer<TestLeaf> deep(new TestLeaf("deep"));
    Pointer<TestLeaf> beside(new TestLeaf("beside"));
    link->AttachChild(deep);
    root->AttachChild(beside);
    root->UpdateRenderStateStacks(nullptr, nullptr);

    // No state of the chain: the slot is empty and reads as the default.
    EXPECT_TRUE(deep->GetState(GlobalState::Alpha) == nullptr ||
                deep->GetState(GlobalState::Alpha) == GlobalState::GetDefault(GlobalState::Alpha));
    EXPECT_EQ(Current(deep, GlobalState::Alpha), GlobalState::GetDefault(GlobalState::Alpha));
    EXPECT_EQ(Current(deep, GlobalState::Cull), GlobalState::GetDefault(GlobalState::Cull));
    // Only the 64 stored lights, the root's first.
    ASSERT_EQ(deep->GetGatheredLightCount(), 64);
    // Index 0 holds the root's light, so index k holds chainLights[k - 1]: the last stored one, at
    // 63, is chainLights[62], and the lights of the last 7 chain nodes are left out.
    EXPECT_EQ(deep->GetGatheredLight(0), rootLight);
    EXPECT_EQ(deep->GetGatheredLight(63), chainLights[62]);
    // The pops after the overflow are balanced.
    EXPECT_EQ(Current(beside, GlobalState::Alpha), rootAlpha);
    // beside is visited after the whole chain. If a level whose light or state did not fit still
    // took a stored entry away on its return, the root's own entries would be gone by now.
    ASSERT_EQ(beside->GetGatheredLightCount(), 1);
    EXPECT_EQ(beside->GetGatheredLight(0), rootLight);

    // A geometry that never had an update reads defaults too.
    Pointer<TestLeaf> fresh(new TestLeaf("fresh"));
    EXPECT_EQ(Current(fresh, GlobalState::Shadow), GlobalState::GetDefault(GlobalState::Shadow));
}

// --- Culling and drawing ----------------------------------------------------

class CullTest : public SpatialTest
{
protected:
    void SetUp() override
    {
        SpatialTest::SetUp();
        // The tests rely on a view box whose planes lie 10 units from the origin, such as x < 10
        // in the mask test below.
        camera = new BoxCamera(10.0f);
        renderer.SetCamera(camera);
    }

    // The leaf comes back without an owner: the caller has to attach it to a node, and may use the
    // raw pointer only while that node holds it. It gets the address of the shared list, so that
    // its draws are recorded there.
    TestLeaf* Leaf(const char* name, const Vector3f& at, float radius = 1.0f)
    {
        TestLeaf* leaf = new TestLeaf(name, radius, &drawn);
        leaf->local.SetTranslate(at);
        return leaf;
    }

    // The names in the order of drawing, so comparing them checks the traversal order as well as
    // the selection.
    std::vector<std::string> DrawnNames() const
    {
        std::vector<std::string> names;
        for (const TestLeaf::Drawn& d : drawn)
            names.push_back(d.name);
        return names;
    }

    static constexpr std::uint32_t ALL = 0xFFFFFFFFu;
    // The low six bits are clear, one for each side of the view box; the remaining bits stay on.
    static constexpr std::uint32_t NO_FRUSTUM = 0xFFFFFFC0u;

    RecordingRenderer renderer;
    Pointer<Camera> camera;
    // Leaves keep a pointer to this list, so it is a member of the fixture and outlives the trees
    // that are local to a test. Draws accumulate over several passes unless a test clears it.
    std::vector<TestLeaf::Drawn> drawn;
};

TEST_F(CullTest, VisibleObjectsAreDrawnAndTheMaskIsRestored)
{
    Pointer<Node> root(new Node);
    root->AttachChild(Leaf("inside", Vector3f(0, 0, 0)));
    root->AttachChild(Leaf("crossing", Vector3f(9.5f, 0, 0)));
    root->AttachChild(Leaf("outside", Vector3f(0, 30, 0)));
    root->UpdateTransformsAndBounds(0.0, true);

    // Needs the bounds from the update above, since whole objects are accepted or rejected by
    // them.
    root->CullAndDraw(&renderer, false);
    ASSERT_EQ(DrawnNames(), (std::vector<std::string>{"inside", "crossing"}));
    // The root crosses every plane; the inside leaf switches them all off for
    // itself, and its sibling starts again from the root's mask: only the
    // crossed plane (x < 10, bit 1) is still on.
    EXPECT_EQ(drawn[0].planes, NO_FRUSTUM);
    // The leaf at x = 9.5 with radius 1 reaches from 8.5 to 10.5, so it crosses only that one
    // plane and is fully inside the other five: 0xFFFFFFC0 | 0x2 = 0xFFFFFFC2.
    EXPECT_EQ(drawn[1].planes, NO_FRUSTUM | 0x2u);
    // Each object puts back the mask it found, whether it was drawn or culled. Without that, the
    // next pass would start with planes switched off and draw objects that are out of view.
    EXPECT_EQ(camera->GetActivePlanes(), ALL);
}

TEST_F(CullTest, SubtreeInsideAllPlanesIsDrawnWithoutFurtherTests)
{
    Pointer<Node> root(new Node);
    Pointer<Node> group(new Node);
    root->AttachChild(group);
    // Two unit spheres at (1, 1, 1) and (-1, -1, -1) stay within about 2.8 units of the origin,
    // well inside the box. The planes are therefore already off above the leaves, and the masks
    // recorded on drawing show it.
    group->AttachChild(Leaf("a", Vector3f(1, 1, 1)));
    group->AttachChild(Leaf("b", Vector3f(-1, -1, -1)));
    root->UpdateTransformsAndBounds(0.0, true);

    root->CullAndDraw(&renderer, false);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].planes, NO_FRUSTUM);
    EXPECT_EQ(drawn[1].planes, NO_FRUSTUM);
    EXPECT_EQ(camera->GetActivePlanes(), ALL);
}

TEST_F(CullTest, ForceCullHidesTheSubtreeAndNeverCullDrawsOutside)
{
    Pointer<Node> root(new Node);
    Pointer<Node> hidden(new Node);
    TestLeaf* kept = Leaf("kept", Vector3f(0, 0, 0));
    TestLeaf* outsideKept = Leaf("outsideKept", Vector3f(50, 0, 0));
    TestLeaf* outside = Leaf("outside", Vector3f(-50, 0, 0));
    // Set on a leaf below the hidden node: forceCull on the parent ends the traversal there, so
    // the child's neverCull is not even looked at.
    kept->neverCull = true;
    outsideKept->neverCull = true;
    hidden->AttachChild(kept);
    root->AttachChild(hidden);
    root->AttachChild(outsideKept);
    root->AttachChild(outside);
    hidden->forceCull = true;
    // neverCull holds for the root alone and is not handed down: the leaf at x = -50 is still
    // culled, while the one at x = 50 is drawn because of its own flag.
    root->neverCull = true;
    root->UpdateTransformsAndBounds(0.0, true);

    root->CullAndDraw(&renderer, false);
    EXPECT_EQ(DrawnNames(), std::vector<std::string>{"outsideKept"});

    // The list still holds the first pass's draw. With the parent open again, kept comes first
    // because hidden was attached before outsideKept.
    drawn.clear();
    hidden->forceCull = false;
    root->CullAndDraw(&renderer, false);
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"kept", "outsideKept"}));
    EXPECT_EQ(camera->GetActivePlanes(), ALL);
}

TEST_F(CullTest, NothingIsDrawnWithoutACamera)
{
    Pointer<Node> root(new Node);
    root->AttachChild(Leaf("leaf", Vector3f(0, 0, 0)));
    // The root cannot be culled and the leaf sits at the origin, so the missing camera is the only
    // reason left for an empty list.
    root->neverCull = true;
    root->UpdateTransformsAndBounds(0.0, true);
    renderer.SetCamera(nullptr);
    root->CullAndDraw(&renderer, false);
    EXPECT_TRUE(drawn.empty());
}

// --- Effects --------------------------------------------------------------------

// Recognised as a shader effect by its type name, as the effects library's is.
class ShaderLike : public Effect
{
    FM3_DECLARE_TYPE
};
FM3_IMPLEMENT_TYPE(ShaderLike, "Fm3.ShaderEffect", Effect)

class DerivedShader : public ShaderLike
{
    FM3_DECLARE_TYPE
};
// The type has a name of its own and derives from the one above, so it counts as a shader effect
// only if the check follows the base types instead of comparing just the effect's own name.
FM3_IMPLEMENT_TYPE(DerivedShader, "SpatialTest.DerivedShader", ShaderLike)

// Counts its texture preparations.
class PreparingEffect : public Effect
{
public:
    // Keeps both arguments of each call, so a test can check how often the effect was prepared and
    // what was passed on to it.
    void PrepareTextures(Renderer* renderer, SoundRenderer* sound) override { prepared.push_back({renderer, sound}); }
    std::vector<std::pair<Renderer*, SoundRenderer*>> prepared;
};

// Supports every effect except the refused ones.
class ChoosyRenderer : public RecordingRenderer
{
public:
    // Effects are refused by address; with an empty set the renderer accepts any effect.
    bool SupportsEffect(Effect* effect) override { return refused.count(effect) == 0; }
    std::set<Effect*> refused;
};

TEST_F(SpatialTest, ShaderEffectsGoFirstInAttachmentOrder)
{
    Pointer<Node> node(new Node);
    Pointer<Effect> plain1(new Effect), plain2(new Effect), plain3(new Effect);
    Pointer<Effect> shader1(new ShaderLike), shader2(new DerivedShader);
    node->AttachEffect(plain1);
    node->AttachEffect(plain2);
    // A shader effect goes behind the shader effects already there but in front of the plain ones,
    // which move up by one: plain1, plain2 becomes shader1, plain1, plain2. Then shader2 enters at
    // index 1 and plain3 at the end.
    node->AttachEffect(shader1);
    EXPECT_EQ(node->GetEffect(0), shader1);
    EXPECT_EQ(node->GetEffect(1), plain1);
    EXPECT_EQ(node->GetEffect(2), plain2);

    node->AttachEffect(shader2);
    node->AttachEffect(plain3);
    const std::vector<Effect*> expected{shader1, shader2, plain1, plain2, plain3};
    ASSERT_EQ(node->GetEffectCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(node->GetEffect(i), expected[i]) << i;
}

TEST_F(SpatialTest, SelectEffectTakesTheFirstSupportedAndPreparesIt)
{
    ChoosyRenderer renderer;
    Pointer<Node> node(new Node);
    Pointer<TestLeaf> leaf(new TestLeaf("leaf"));
    node->AttachChild(leaf);
    Pointer<PreparingEffect> first(new PreparingEffect), second(new PreparingEffect);
    leaf->AttachEffect(first);
    leaf->AttachEffect(second);
    renderer.refused.insert(first);

    // The scene graph only passes the sound renderer on: any address serves.
    SoundRenderer* const sound = reinterpret_cast<SoundRenderer*>(&renderer);
    // Called on the parent to show that the selection descends to the children. The node has no
    // effects, so its own active effect stays null.
    node->SelectEffect(&renderer, sound);
    EXPECT_EQ(node->GetActiveEffect(), nullptr);
    EXPECT_EQ(leaf->GetActiveEffect(), second);
    ASSERT_EQ(second->prepared.size(), 1u);
    EXPECT_EQ(second->prepared[0], std::make_pair(static_cast<Renderer*>(&renderer), sound));
    EXPECT_TRUE(first->prepared.empty());

    // None supported: the active effect stays and is prepared again.
    renderer.refused.insert(second);
    // No effect is accepted now, yet second is prepared a second time. The null sound renderer is
    // only recorded by this effect, so it does no harm here.
    leaf->SelectEffect(&renderer, nullptr);
    EXPECT_EQ(leaf->GetActiveEffect(), second);
    EXPECT_EQ(second->prepared.size(), 2u);
}

// --- Stream -----------------------------------------------------------------------

TEST_F(SpatialTest, StatesLightsAndEffectsComeBackInOrder)
{
    Pointer<Node> node(new Node);
    node->SetName("node");
    node->local.SetTranslate(Vector3f(1, 2, 3));
    // Set directly, without an update, so that world differs from what local would give; both must
    // come back from their own stored values.
    node->world.SetUniformScale(2.0f);
    node->forceCull = true;
    node->worldBoundIsCurrent = true;
    node->neverCull = true;
    // Replaces the bound the node started with, so the type check after loading shows that the
    // stored bound itself came back.
    node->SetWorldBound(new BoxBV);
    const char* stateNames[] = {"alpha", "cull", "fog"};
    Pointer<GlobalState> states[] = {new AlphaState, new CullState, new FogState};
    for (int i = 0; i < 3; ++i)
    {
        states[i]->SetName(stateNames[i]);
        node->SetGlobalState(states[i]);
    }
    Pointer<Light> first(new Light(Light::Point)), second(new Light(Light::Spot));
    first->SetName("first");
    second->SetName("second");
    node->AttachLight(first);
    node->AttachLight(second);
    Pointer<Effect> e0(new Effect), e2(new Effect);
    e0->SetName("e0");
    e2->SetName("e2");
    node->AttachEffect(e0);
    // A null effect keeps its slot, which is why e2 is expected at index 2 after loading, with
    // nothing at index 1.
    node->AttachEffect(nullptr);
    node->AttachEffect(e2);
    // The active effect is stored as a link to an effect that is also in the list. After loading
    // both must name one object, not two copies.
    node->SetActiveEffect(e2);

    Pointer<Node> loaded = RoundTrip<Node>(node);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), String("node"));
    EXPECT_EQ(loaded->local.GetTranslate(), Vector3f(1, 2, 3));
    EXPECT_EQ(loaded->world.GetScale(), Vector3f(2, 2, 2));
    EXPECT_TRUE(loaded->forceCull);
    EXPECT_TRUE(loaded->worldBoundIsCurrent);
    EXPECT_FALSE(loaded->worldIsCurrent);
    // This flag was set before saving but is not restored: it is not part of the stored form, so a
    // loaded node starts with false.
    EXPECT_FALSE(loaded->neverCull);
    EXPECT_EQ(loaded->GetWorldBound()->GetBVType(), 1);
    ASSERT_EQ(loaded->GetGlobalStateCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loaded->GetGlobalStateAt(i)->GetName(), node->GetGlobalStateAt(i)->GetName()) << i;
    EXPECT_EQ(loaded->GetGlobalState(GlobalState::Fog)->GetName(), String("fog"));
    ASSERT_EQ(loaded->GetLightCount(), 2);
    // The lights come back with the one attached last in front, so the expected order is the
    // reverse of the attachment order.
    EXPECT_EQ(loaded->GetLightAt(0)->GetName(), String("second"));
    EXPECT_EQ(loaded->GetLightAt(1)->GetName(), String("first"));
    ASSERT_EQ(loaded->GetEffectCount(), 3);
    EXPECT_EQ(loaded->GetEffect(0)->GetName(), String("e0"));
    EXPECT_EQ(loaded->GetEffect(1), nullptr);
    EXPECT_EQ(loaded->GetEffect(2)->GetName(), String("e2"));
    EXPECT_EQ(loaded->GetActiveEffect(), loaded->GetEffect(2));
}

// The 4 little-endian bytes of a value.
std::string Le32(std::uint32_t v)
{
    std::string out;
    // Lowest byte first: 0x01020304 gives the bytes 04 03 02 01.
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>((v >> (8 * k)) & 0xff);
    return out;
}

// The saved id of the first record of a type: the link after its type name.
std::uint32_t IdOf(const std::string& bytes, const char* typeName)
{
    // A plain text search, so typeName must not also begin a longer name that is stored earlier.
    // The result is 0 if the name is missing, which the callers rule out before using the id. The
    // bytes are copied because the id need not be aligned.
    const std::size_t at = bytes.find(typeName);
    std::uint32_t id = 0;
    if (at != std::string::npos)
        std::memcpy(&id, bytes.data() + at + std::strlen(typeName), 4);
    return id;
}

TEST_F(SpatialTest, LinksOfTheWrongClassAreDropped)
{
    Pointer<Node> node(new Node);
    node->SetGlobalState(new AlphaState);
    node->AttachLight(new Light(Light::Point));
    std::string bytes = SaveObject(node);
    const std::uint32_t stateId = IdOf(bytes, "Fm3.AlphaState");
    const std::uint32_t lightId = IdOf(bytes, "Fm3.Light");
    ASSERT_NE(stateId, 0u);
    ASSERT_NE(lightId, 0u);
    // The state list (count 1, the state) and the light list (count 1, the
    // light) follow each other: swap the two links.
    const std::string lists = Le32(1) + Le32(stateId) + Le32(1) + Le32(lightId);
    const std::size_t at = bytes.find(lists);
    ASSERT_NE(at, std::string::npos);
    // The replacement has the same 16 bytes in length, so the positions and sizes of everything
    // behind it stay valid. Only the classes of the linked objects are now wrong.
    bytes.replace(at, lists.size(), Le32(1) + Le32(lightId) + Le32(1) + Le32(stateId));

    // The load as a whole succeeds; only the two links are dropped, so both lists end up empty.
    Pointer<Object> loaded = LoadObject(bytes);
    ASSERT_NE(loaded, nullptr);
    Node* copy = static_cast<Node*>(loaded.Get());
    EXPECT_EQ(copy->GetGlobalStateCount(), 0);
    EXPECT_EQ(copy->GetLightCount(), 0);
    Pointer<TestLeaf> leaf(new TestLeaf("leaf"));
    copy->AttachChild(leaf);
    // Runs the pass over the loaded node as well: a light left in the state list, or a state in
    // the light list, would be used here as the wrong class.
    copy->UpdateRenderStateStacks(nullptr, nullptr);
    EXPECT_EQ(Current(leaf, GlobalState::Alpha), GlobalState::GetDefault(GlobalState::Alpha));
    EXPECT_EQ(leaf->GetGatheredLightCount(), 0);
}

TEST_F(SpatialTest, LoadedLightListsThatWouldRunInACircleAreCut)
{
    // node -> light L -> light M; then L's link to M is made to name L.
    Pointer<Node> node(new Node);
    Pointer<Light> l(new Light(Light::Point)), m(new Light(Light::Spot));
    l->SetName("L");
    m->SetName("M");
    node->AttachLight(l);
    l->AttachLight(m);
    const std::string saved = SaveObject(node);
    // Relies on L's record being written before M's. The id follows the type name directly, hence
    // the offset of 9, the length of the name.
    const std::size_t lAt = saved.find("Fm3.Light");
    const std::size_t mAt = saved.find("Fm3.Light", lAt + 1);
    ASSERT_NE(mAt, std::string::npos);
    std::uint32_t lId = 0, mId = 0;
    std::memcpy(&lId, saved.data() + lAt + 9, 4);
    std::memcpy(&mId, saved.data() + mAt + 9, 4);
    // A list of one entry naming M. The node's own list names L, so the match is L's list of
    // lights.
    const std::string list = Le32(1) + Le32(mId);
    const std::size_t listAt = saved.find(list);
    ASSERT_NE(listAt, std::string::npos);

    // The first case writes the saved bytes back unchanged and proves that the right place is
    // patched; the second makes L its own child.
    struct Case
    {
        const char* what;
        std::uint32_t target;
        const char* lightOfL; // null: none
    } cases[] = {{"as saved", mId, "M"}, {"L names itself", lId, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string bytes = saved;
        bytes.replace(listAt, list.size(), Le32(1) + Le32(c.target));
        Pointer<Object> loaded = LoadObject(bytes);
        ASSERT_NE(loaded, nullptr);
        Node* copy = static_cast<Node*>(loaded.Get());
        ASSERT_EQ(copy->GetLightCount(), 1);
        Light* loadedL = copy->GetLightAt(0);
        EXPECT_EQ(loadedL->GetName(), String("L"));
        // The link from L to itself is cut on loading, so L has no lights in that case, while the
        // node still keeps L.
        ASSERT_EQ(loadedL->GetLightCount(), c.lightOfL ? 1 : 0);
        if (c.lightOfL)
        {
            EXPECT_EQ(loadedL->GetLightAt(0)->GetName(), String(c.lightOfL));
        }
        // No object has this name, so the search has to visit everything reachable, including the
        // lights of lights. A circle left in the lists would keep it from ending.
        EXPECT_EQ(copy->FindObjectNamed(String("none")), nullptr);
    }
}

TEST_F(SpatialTest, StreamSizeCountsStatesLightsAndEffects)
{
    Pointer<Node> node(new Node);
    const StreamFormatVersion current = StreamFormatVersion::Current();
    const StreamFormatVersion old(1, 1);
    // The qualified call bypasses the override and gives the base part alone, so the difference is
    // what the node and its spatial part add: 145 + 4 + 16 = 165 bytes.
    const int bare = node->GetStreamSize(current) - node->SceneObject::GetStreamSize(current);
    // 145 for the Spatial part, 4 for the empty effect array, 16 for the node part with one slot.
    EXPECT_EQ(bare, 145 + 4 + 12 + 4);
    // The old format has no effect array, so the 4 bytes for its count are missing: 161 instead of
    // 165.
    EXPECT_EQ(node->GetStreamSize(old) - node->SceneObject::GetStreamSize(old), 145 + 12 + 4);
    node->SetGlobalState(new AlphaState);
    node->SetGlobalState(new CullState);
    node->AttachLight(new Light);
    node->AttachEffect(new Effect);
    // Four bytes per link: two states add 8, the light 4 and the effect 4, so 165 grows to 181.
    EXPECT_EQ(node->GetStreamSize(current) - node->SceneObject::GetStreamSize(current), bare + 8 + 4 + 4);
    EXPECT_FALSE(SaveObject(node).empty());
}

// --- Hierarchy and naming -----------------------------------------------------

TEST_F(SpatialTest, AttachToMovesOnlyWhenAskedTo)
{
    Pointer<Node> first(new Node), second(new Node);
    // Fills slot 0 of first, so that the leaf gets index 1 there and its slot can be told from the
    // 0 it gets later.
    EXPECT_EQ(first->AttachChild(new Node), 0);
    TestLeaf* leaf = new TestLeaf("leaf");
    EXPECT_EQ(leaf->AttachTo(first, false), 1);
    EXPECT_EQ(leaf->GetParent(), first);

    // Without permission to move, a leaf that has a parent stays where it is. The result 0 does
    // not tell this from a success in slot 0, nor from a null parent below, so the parent is
    // checked as well.
    EXPECT_EQ(leaf->AttachTo(second, false), 0);
    EXPECT_EQ(leaf->GetParent(), first);
    EXPECT_EQ(first->GetChild(1), leaf);
    EXPECT_EQ(second->GetUsedChildCount(), 0);
    EXPECT_EQ(leaf->AttachTo(nullptr, true), 0);

    // The old parent held the only reference.
    EXPECT_EQ(leaf->GetReferences(), 1);
    // The leaf must be kept alive while it changes parents: leaving first gives up its only
    // reference before second holds one.
    EXPECT_EQ(leaf->AttachTo(second, true), 0);
    EXPECT_EQ(leaf->GetParent(), second);
    // The old slot stays in place, empty, so the indices of other children do not shift.
    EXPECT_EQ(first->GetChild(1), nullptr);
    EXPECT_EQ(first->GetUsedChildCount(), 1);
    EXPECT_EQ(leaf->GetReferences(), 1);

    // Gives up the last reference, so leaf must not be used after this line.
    leaf->Detach();
    EXPECT_EQ(second->GetUsedChildCount(), 0);
}

TEST_F(SpatialTest, DumpTreeIndentsChildren)
{
    Pointer<Node> root(new Node);
    root->SetName("root");
    root->AttachChild(new TestLeaf("a"));
    root->AttachChild(new TestLeaf("b"));
    // The character is repeated once per level, and the second argument is the level of the root
    // itself.
    EXPECT_EQ(std::string(root->DumpTree('-', 0).GetText()), "root\n-a\n-b\n");

    Node* inner = new Node;
    inner->SetName("inner");
    inner->AttachChild(new TestLeaf("c"));
    // Slot 4 lies beyond the two children, so slots 2 and 3 are empty; the dump skips them.
    // Starting at level 1, the root gets one space, its children two and c three.
    root->SetChild(4, inner);
    EXPECT_EQ(std::string(root->DumpTree(' ', 1).GetText()), " root\n  a\n  b\n  inner\n   c\n");
}

TEST_F(SpatialTest, ProfilingTimerFollowsNameAndParent)
{
    Pointer<Node> root(new Node);
    Pointer<TestLeaf> leaf(new TestLeaf("leaf"));
    // The timer of an unnamed object is named after its address in decimal. Taking the name away
    // again brings the address back.
    const std::string address = std::to_string(reinterpret_cast<std::uintptr_t>(root.Get()));
    EXPECT_EQ(std::string(root->GetProfilingTimer()->GetName().GetText()), address);
    root->SetName("root");
    EXPECT_EQ(std::string(root->GetProfilingTimer()->GetName().GetText()), "root");
    root->SetName("");
    EXPECT_EQ(std::string(root->GetProfilingTimer()->GetName().GetText()), address);

    root->AttachChild(leaf);
    EXPECT_EQ(leaf->GetProfilingTimer()->GetParent(), root->GetProfilingTimer());
    // The leaf survives the detachment through the local pointer, so its timer can still be asked
    // and must no longer hang below the root's.
    root->DetachChild(leaf);
    EXPECT_EQ(leaf->GetProfilingTimer()->GetParent(), nullptr);
}

TEST_F(SpatialTest, NamingSearchesReachBoundsStatesLightsAndChildren)
{
    Pointer<Node> root(new Node);
    Pointer<Node> group(new Node);
    Pointer<TestLeaf> leaf(new TestLeaf("leaf"));
    root->AttachChild(group);
    group->AttachChild(leaf);
    // Both searched objects get the same name at different depths, so the result depends on the
    // order of the search.
    AlphaState* alpha = new AlphaState;
    alpha->SetName("target");
    leaf->SetGlobalState(alpha);
    Light* light = new Light;
    light->SetName("target");
    group->AttachLight(light);
    root->GetWorldBound()->SetName("bound");

    EXPECT_EQ(root->FindObjectNamed("bound"), root->GetWorldBound());
    // The group's light comes before the leaf's state.
    EXPECT_EQ(root->FindObjectNamed("target"), light);
    Array<Object*> found;
    // Unlike the single search, this one goes on after a match; the results stand in the order of
    // the visit.
    root->CollectObjectsNamed("target", found);
    ASSERT_EQ(found.GetQuantity(), 2);
    EXPECT_EQ(found[0], light);
    EXPECT_EQ(found[1], alpha);
    EXPECT_EQ(root->FindObjectNamed("missing"), nullptr);
}

} // namespace

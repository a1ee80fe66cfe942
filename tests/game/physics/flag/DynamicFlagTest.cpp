/*
 * Checks a race flag that stays a static mesh until a body comes near, and is then replaced by a
 * skinned cloth on a chain of four jointed bodies. A contact with the flag's box marks it as
 * pending, and the end of that world step builds the chain, acquires the gate's flag and hides the
 * static one. Once the box is empty and the chain at rest, a later step takes all of it down and
 * releases the gate's flag. The race double records the acquire and release calls and counts the
 * uses of each gate flag, which the tests compare with the world's bodies and joints.
 */
#include "game/physics/flag/DynamicFlag.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/Texture.h"
#include "game/physics/PhysicsTestSupport.h"
#include "game/physics/attachment/AttachmentHolder.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/joint/BallJoint.h"
#include "game/physics/race/RaceModeDouble.h"
#include "game/physics/skier/SkierRig.h"
#include "game/physics/skier/SkierTestSupport.h"
#include "game/physics/world/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{

using namespace Fm3;
using PhysicsTesting::MakeBody;
using PhysicsTesting::TestBoxShape;

// A flag template: a holder node (turned and shifted a little) with a
// mesh of the given points, a texture and texture coordinates.
Pointer<Node> TexturedHolder(const std::vector<Vector3f>& points, bool withTexture = true,
                             bool withCoordinates = true)
{
    // The three buffers come from SystemCalls::Allocate and are handed to the array objects;
    // nothing here frees them.
    const int n = static_cast<int>(points.size());
    auto* vertices = static_cast<Vector3f*>(SystemCalls::Allocate(points.size() * sizeof(Vector3f)));
    for (int i = 0; i < n; ++i)
        vertices[i] = points[static_cast<std::size_t>(i)];
    // A fan of triangles over the points.
    const int triangles = n >= 3 ? n - 2 : 0;
    // The one extra index keeps the allocation from being empty when there are fewer than three
    // points. Four points give two triangles, (0, 1, 2) and (0, 2, 3): 7 integers allocated, 6
    // passed on.
    auto* indices =
        static_cast<std::int32_t*>(SystemCalls::Allocate((3 * triangles + 1) * sizeof(std::int32_t)));
    for (int t = 0; t < triangles; ++t)
    {
        indices[3 * t] = 0;
        indices[3 * t + 1] = t + 1;
        indices[3 * t + 2] = t + 2;
    }
    Pointer<TriMesh> mesh(
        new TriMesh(new Vector3fArray(n, vertices), new IntArray(3 * triangles, indices), false, false));
    // Each vertex gets its own coordinates, such as (0.3, 0.7) for vertex 3, so a copy with mixed
    // up entries can be told from a true one.
    auto* uv = static_cast<Vector2f*>(SystemCalls::Allocate(points.size() * sizeof(Vector2f)));
    for (int i = 0; i < n; ++i)
        uv[i] = Vector2f(0.1f * static_cast<float>(i), 1.0f - 0.1f * static_cast<float>(i));
    // Held by a Pointer so that the array is released when withCoordinates is false and the effect
    // does not take it.
    Pointer<Vector2fArray> coordinates(new Vector2fArray(n, uv));
    // The effect is attached even when its texture or coordinates are left out, so such a template
    // differs from a full one in that single point.
    auto* effect = new TextureEffect();
    if (withTexture)
        effect->AppendTexture(new Texture());
    if (withCoordinates)
        effect->AppendTextureCoordinates(coordinates);
    mesh->AttachEffect(effect);

    Pointer<Node> holder(new Node());
    // The shift and the turn about y make a skin that ignores the holder's own transformation miss
    // the static flag. Both leave heights as they are, so the y of a point still decides its
    // weights.
    holder->local.SetTranslate(Vector3f(0.1f, 0.0f, 0.05f));
    const float a = 0.3f;
    holder->local.SetRotate(
        Matrix3f(std::cos(a), 0.0f, std::sin(a), 0.0f, 1.0f, 0.0f, -std::sin(a), 0.0f, std::cos(a)));
    holder->AttachChild(mesh);
    return holder;
}

// A cloth of 0.8 by 1.4, lower edge first. Its upper edge lies just above the top body of the
// chain, which stands at 1.35.
const std::vector<Vector3f> ClothPoints = {
    {0.0f, 0.0f, 0.0f}, {0.8f, 0.0f, 0.0f}, {0.0f, 1.4f, 0.0f}, {0.8f, 1.4f, 0.0f}};

// A world with a holder, a race over the generated track whose flags are
// textured, a main body, and flags made on demand. The world goes before
// the flags, as in a skier.
struct FlagWorld
{
    explicit FlagWorld(bool textured = true) : flagShape(0.4f, 0.2f, 0.7f), probeShape(0.2f, 0.2f, 0.2f)
    {
        world = std::make_unique<PhysicsWorld>(PhysicsTesting::Dt, 0.0f, PhysicsTesting::GravityY, 0.0f);
        holder = std::make_unique<AttachmentHolder>(*world);
        if (textured)
        {
            // Puts a textured template in the place of each gate flag's first child. Without this
            // the flags keep the children the race double gave them, which cannot be built.
            for (int g = 0; g < race.gates.GetQuantity(); ++g)
            {
                race.gates[g].firstFlag->SetChild(0, TexturedHolder(ClothPoints));
                race.gates[g].secondFlag->SetChild(0, TexturedHolder(ClothPoints));
            }
            // The new meshes get their world transformations here, before a DynamicFlag reads the
            // scene.
            race.sceneRoot->UpdateTransformsAndBounds(0.0, true);
        }
        // Without gravity the body keeps its place high up instead of falling during the tests
        // that run hundreds of steps.
        mainBody = MakeBody(flagShape, 40.0f, Vector3f(0.0f, 100.0f, 0.0f), 1);
        mainBody->noGravity = true;
        world->AddBody(mainBody);
    }
    ~FlagWorld()
    {
        // Members are destroyed in reverse order of declaration, which would delete the flags
        // before the world. These two lines turn that round, while the holder and the race still
        // exist for the flags.
        world.reset();
        flags.clear();
    }

    DynamicFlag& Make(int gate, bool first)
    {
        // The flags are held by pointer, so a reference returned earlier stays valid when the list
        // grows. It ends when its entry is erased.
        flags.push_back(
            std::make_unique<DynamicFlag>(race, *holder, first, gate, nullptr, &flagShape, mainBody));
        return *flags.back();
    }

    // A moving body that never sleeps and feels no gravity, at the point.
    RigidBody* Probe(const Vector3f& at)
    {
        // The probe is given no momentum, so it stays at its point and keeps touching the flag's
        // box until it is removed.
        RigidBody* probe = MakeBody(probeShape, 1.0f, at, 1);
        probe->noGravity = true;
        probe->neverSleep = true;
        world->AddBody(probe);
        return probe;
    }

    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            world->Step(false);
    }

    float Ground(const Vector3f& at) const
    {
        // The lookup also fills in a normal and an id, which are not needed here.
        Vector3f normal;
        int id = 0;
        return race.terrain->HeightAt(at, normal, id, true);
    }

    RaceTesting::RaceModeDouble race;
    TestBoxShape flagShape;
    TestBoxShape probeShape;
    std::unique_ptr<PhysicsWorld> world;
    std::unique_ptr<AttachmentHolder> holder;
    RigidBody* mainBody = nullptr;
    std::vector<std::unique_ptr<DynamicFlag>> flags;
};

// The weight body b gives vertex k, and how many bodies carry k.
float WeightOf(const DynamicFlag& flag, int body, int vertex)
{
    // A vertex that the body does not carry gives 0, and repeated entries for one vertex add up.
    float sum = 0.0f;
    for (const DynamicFlag::Weight& w : flag.vertexWeights[static_cast<std::size_t>(body)])
        if (w.vertex == vertex)
            sum += w.weight;
    return sum;
}

int CarriersOf(const DynamicFlag& flag, int vertex)
{
    // Counts entries, not bodies, so a body that listed the vertex twice would show up as one
    // carrier too many.
    int count = 0;
    for (const auto& list : flag.vertexWeights)
        for (const DynamicFlag::Weight& w : list)
            count += w.vertex == vertex ? 1 : 0;
    return count;
}

// Compares each axis by itself. A tolerance of 0 asks for equal values, as the joint anchors do.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(DynamicFlagTest, AFlagNothingComesNearIsNeverBuilt)
{
    FlagWorld w;
    DynamicFlag& flag = w.Make(1, true);
    const Vector3f node = w.race.gates[1].firstFlag->world.GetTranslate();
    EXPECT_EQ(flag.position.x, node.x);
    EXPECT_EQ(flag.position.z, node.z);
    // Only x and z come from the gate's node. The foot takes its height from the terrain, wherever
    // the node itself stands.
    EXPECT_EQ(flag.position.y, w.Ground(node));
    // The box holds the three lower bounds and then the three upper ones, 2.5 to each side of the
    // foot.
    const float expected[6] = {flag.position.x - 2.5f, flag.position.y - 2.5f, flag.position.z - 2.5f,
                               flag.position.x + 2.5f, flag.position.y + 2.5f, flag.position.z + 2.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(flag.proxy->box[i], expected[i]) << i;
    EXPECT_TRUE(flag.CanBuild());

    const int bodiesBefore = w.world->GetBodies().GetQuantity();
    // A body moving far from the flag.
    w.Probe(flag.position + Vector3f(0.0f, 0.0f, 20.0f));
    // At 20 along z the probe is far outside the 2.5 of the box, so even 30 steps must not wake
    // the flag.
    w.Steps(30);
    EXPECT_FALSE(flag.active);
    EXPECT_FALSE(flag.built);
    EXPECT_EQ(flag.mesh.Get(), nullptr);
    EXPECT_EQ(flag.bodies.GetQuantity(), 0);
    EXPECT_EQ(flag.joints.GetQuantity(), 0);
    // The one additional body is the probe.
    EXPECT_EQ(w.world->GetBodies().GetQuantity(), bodiesBefore + 1);
    EXPECT_EQ(w.world->GetJoints().GetQuantity(), 0);
    EXPECT_FALSE(w.race.gates[1].firstFlag->forceCull);
    EXPECT_TRUE(w.race.acquireCalls.empty());
}

TEST(DynamicFlagTest, TheFirstContactBuildsTheChainAtTheEndOfThatStep)
{
    // First flag: slot g; second flag: slot g + gate count; a gate past the
    // list stands at the last gate and is passed on unclamped.
    const struct
    {
        int gate;
        bool first;
        int usedGate;
        int slot;
    } cases[] = {{1, true, 1, 1}, {0, false, 0, 3}, {7, true, 2, 2}, {-4, false, 0, 3}};
    // There are three gates. Gate 7 is clamped to 2 and its first flag uses slot 2; gate -4 is
    // clamped to 0 and its second flag uses slot 0 + 3 = 3.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gate);
        FlagWorld w;
        DynamicFlag& flag = w.Make(c.gate, c.first);
        // The index is kept as given. Clamping only chooses where the flag stands and which slot
        // it uses.
        EXPECT_EQ(flag.gateIndex, c.gate);
        const FlagGate& gate = w.race.gates[c.usedGate];
        Node* node = c.first ? gate.firstFlag.Get() : gate.secondFlag.Get();
        EXPECT_EQ(flag.position.x, node->world.GetTranslate().x);
        EXPECT_EQ(flag.position.z, node->world.GetTranslate().z);

        // An offset of 2 along z lies inside the box's 2.5, so this single step both finds the
        // contact and builds the chain.
        w.Probe(flag.position + Vector3f(0.0f, 0.5f, 2.0f));
        w.world->Step(false);
        ASSERT_TRUE(flag.built);
        EXPECT_FALSE(flag.pending);
        EXPECT_TRUE(flag.active);
        ASSERT_EQ(w.race.acquireCalls.size(), 1u);
        EXPECT_EQ(w.race.acquireCalls[0], std::make_pair(c.gate, c.first));
        EXPECT_EQ(w.race.dynamicFlags->GetChild(c.slot).Get(), flag.mesh.Get());
        // The static flag is hidden while the skinned mesh stands in its place; otherwise both
        // would be drawn.
        EXPECT_TRUE(node->forceCull);
        EXPECT_EQ(c.first ? gate.firstUses : gate.secondUses, 1);

        ASSERT_EQ(flag.bodies.GetQuantity(), 4);
        for (int i = 0; i < 4; ++i)
        {
            // The bodies stand at 0, 0.45, 0.9 and 1.35 above the foot. The lowest is fixed and
            // holds the rest of the chain in place.
            const RigidBody& body = *flag.bodies[i];
            ExpectNear(body.position, flag.position + Vector3f(0.0f, 0.45f * static_cast<float>(i), 0.0f),
                       1e-6f, "chain height");
            EXPECT_EQ(body.fixed, i == 0) << i;
            EXPECT_EQ(body.tag, 5) << i;
            EXPECT_TRUE(body.noGravity) << i;
            EXPECT_TRUE(body.noTerrainCollision) << i;
            EXPECT_FLOAT_EQ(body.mass, 0.7f) << i;
            EXPECT_TRUE(body.ExcludesCollisionWith(w.mainBody)) << i;
        }
        ASSERT_EQ(flag.joints.GetQuantity(), 3);
        for (int i = 0; i < 3; ++i)
        {
            const BallJoint& joint = *flag.joints[i];
            EXPECT_EQ(joint.GetMaxDistance(0), 0.2f);
            // The middle axis has no limit, and its spring below is 0, so the joint leaves that
            // direction free while the other two are limited and sprung.
            EXPECT_EQ(joint.GetMaxDistance(1), FLT_MAX);
            EXPECT_EQ(joint.GetMaxDistance(2), 0.7f);
            EXPECT_EQ(joint.GetMaxDistance(BallJoint::AnchorPair), 0.01f);
            EXPECT_EQ(joint.GetSpring(0), 2.0f);
            EXPECT_EQ(joint.GetSpring(1), 0.0f);
            EXPECT_EQ(joint.GetSpring(2), 2.0f);
            EXPECT_EQ(joint.velocityCoupling, 0.06f);
            // Half the spacing of 0.45, so the anchors of two neighbours meet midway: 0 + 0.225
            // from below and 0.45 - 0.225 from above.
            ExpectNear(joint.anchorA, Vector3f(0.0f, 0.225f, 0.0f), 0.0f, "anchor A");
            ExpectNear(joint.anchorB, Vector3f(0.0f, -0.225f, 0.0f), 0.0f, "anchor B");
        }
        EXPECT_EQ(w.world->GetJoints().GetQuantity(), 3);
    }
}

TEST(DynamicFlagTest, AHitFlagStaysUpWhileTouchedAndComesDownOnceEmptyAndAtRest)
{
    FlagWorld w;
    DynamicFlag& flag = w.Make(1, false);
    // Taken before the probe is added, so the equal count after the flag has come down shows that
    // both the probe and the four chain bodies are gone.
    const int bodiesBefore = w.world->GetBodies().GetQuantity();
    RigidBody* probe = w.Probe(flag.position + Vector3f(0.0f, 0.5f, 2.0f));
    // Long enough for the chain to fall asleep while the body stays near.
    w.Steps(120);
    ASSERT_TRUE(flag.built);
    // Body 0 is left out because it is fixed; only the three free ones have to come to rest.
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(flag.bodies[i]->sleeping) << i;
    // A sleeping chain alone is not enough: the probe is still in the box, so the flag stays up.
    EXPECT_TRUE(w.race.releaseCalls.empty());

    w.world->RemoveBody(probe);
    // The chain is already asleep, so the first step with an empty box takes the flag down.
    w.world->Step(false);
    EXPECT_FALSE(flag.built);
    EXPECT_FALSE(flag.active);
    EXPECT_EQ(flag.mesh.Get(), nullptr);
    EXPECT_TRUE(flag.vertexWeights.empty());
    EXPECT_TRUE(flag.restPositions.empty());
    EXPECT_EQ(flag.bodies.GetQuantity(), 0);
    EXPECT_EQ(w.world->GetBodies().GetQuantity(), bodiesBefore);
    EXPECT_EQ(w.world->GetJoints().GetQuantity(), 0);
    EXPECT_EQ(w.holder->GetActiveCount(), 0);
    ASSERT_EQ(w.race.releaseCalls.size(), 1u);
    EXPECT_EQ(w.race.releaseCalls[0], std::make_pair(1, false));
    EXPECT_FALSE(w.race.gates[1].secondFlag->forceCull);
    EXPECT_EQ(w.race.gates[1].secondUses, 0);
    // The second flag of gate 1 uses slot 1 + 3, and the slot must be empty again.
    EXPECT_EQ(w.race.dynamicFlags->GetChild(1 + 3).Get(), nullptr);

    // The proxy wakes it again.
    w.Probe(flag.position + Vector3f(0.0f, 0.5f, -2.0f));
    w.world->Step(false);
    EXPECT_TRUE(flag.built);
    // The double keeps its whole record, so this is the first build plus the new one.
    EXPECT_EQ(w.race.acquireCalls.size(), 2u);
}

TEST(DynamicFlagTest, AnEmptyBoxWithAMovingChainKeepsTheFlagUp)
{
    FlagWorld w;
    DynamicFlag& flag = w.Make(2, true);
    RigidBody* probe = w.Probe(flag.position + Vector3f(0.0f, 0.5f, 2.0f));
    w.world->Step(false);
    ASSERT_TRUE(flag.built);
    w.world->RemoveBody(probe);
    // The top of the chain swings: it must settle before the flag comes down.
    flag.bodies[3]->momentum = Vector3f(0.3f, 0.0f, 0.0f);
    // The box is empty now, as in the test before, but the top body moves at 0.3 / 0.7, about
    // 0.43, so this step must leave the flag up.
    w.world->Step(false);
    EXPECT_TRUE(flag.built);
    EXPECT_TRUE(w.race.releaseCalls.empty());
    w.Steps(400);
    EXPECT_FALSE(flag.built);
    // Exactly one release: the steps after the flag has come down must not give it back again.
    EXPECT_EQ(w.race.releaseCalls.size(), 1u);
}

TEST(DynamicFlagTest, WeightsFollowTheHeightAndTheSkinStartsOnTheStaticFlag)
{
    FlagWorld w;
    Node* node = w.race.gates[0].firstFlag.Get();
    const Vector3f at = node->world.GetTranslate();
    // Heights above the foot, which stands on the terrain under the node.
    const float lift = w.Ground(at) - at.y;
    // One height for each kind of place on the chain: below the foot, within the first link,
    // midway between bodies 1 and 2, twice above the top body, and level with it.
    const std::vector<float> heights = {-0.3f, 0.2f, 0.675f, 1.4f, 2.0f, 1.35f};
    std::vector<Vector3f> points;
    for (std::size_t i = 0; i < heights.size(); ++i)
        points.emplace_back(0.1f * static_cast<float>(i), heights[i] + lift, 0.05f * static_cast<float>(i));
    node->SetChild(0, TexturedHolder(points));
    w.race.sceneRoot->UpdateTransformsAndBounds(0.0, true);

    DynamicFlag& flag = w.Make(0, true);
    DynamicFlag& other = w.Make(0, false);
    // Both flags of a gate share one direction, a horizontal unit vector, though they stand at
    // different places.
    EXPECT_EQ(flag.direction.x, other.direction.x);
    EXPECT_EQ(flag.direction.y, other.direction.y);
    EXPECT_EQ(flag.direction.z, other.direction.z);
    EXPECT_NEAR(flag.direction.Length(), 1.0f, 1e-6f);
    EXPECT_EQ(flag.direction.y, 0.0f);
    EXPECT_NE(flag.position.x, other.position.x);

    w.Probe(flag.position + Vector3f(0.0f, 0.5f, 2.0f));
    w.world->Step(false);
    ASSERT_TRUE(flag.built);
    ASSERT_EQ(flag.vertexWeights.size(), 4u);

    // Below the foot: body 0 alone; at or above 1.35: the top alone.
    EXPECT_EQ(CarriersOf(flag, 0), 1);
    EXPECT_EQ(WeightOf(flag, 0, 0), 1.0f);
    for (int k : {3, 4})
    {
        EXPECT_EQ(CarriersOf(flag, k), 1) << k;
        EXPECT_EQ(WeightOf(flag, 3, k), 1.0f) << k;
    }
    // Adding and removing the lift can leave this height a rounding error to either side of 1.35.
    // Hence a tolerance, and no check on the number of carriers.
    EXPECT_NEAR(WeightOf(flag, 3, 5), 1.0f, 1e-5f);
    // 0.2 m: shared by bodies 0 and 1; 0.675 m: half on 1 and half on 2.
    EXPECT_NEAR(WeightOf(flag, 0, 1), 1.0f - 0.2f / 0.45f, 1e-5f);
    // A vertex between two bodies is shared by its distance along the link: 0.2 / 0.45 gives about
    // 0.444 to the upper body and 0.556 to the lower.
    EXPECT_NEAR(WeightOf(flag, 1, 1), 0.2f / 0.45f, 1e-5f);
    // 0.675 / 0.45 = 1.5, which is halfway between bodies 1 and 2.
    EXPECT_EQ(CarriersOf(flag, 2), 2);
    EXPECT_NEAR(WeightOf(flag, 1, 2), 0.5f, 1e-5f);
    EXPECT_NEAR(WeightOf(flag, 2, 2), 0.5f, 1e-5f);

    // Before anything moved the skin lies on the static flag.
    flag.Update(0.0);
    // The first child of the gate's node is the holder, and the holder's first child is the mesh.
    const TriMesh& source =
        *static_cast<TriMesh*>(static_cast<Node*>(node->GetChild(0).Get())->GetChild(0).Get());
    // This reference is read again after the second Update, so Update has to write the skin into
    // the same array.
    const Vector3fArray& skinned = *flag.mesh->GetVertices();
    ASSERT_EQ(skinned.GetQuantity(), static_cast<int>(points.size()));
    for (int k = 0; k < skinned.GetQuantity(); ++k)
    {
        const Vector3f expected = source.world.ApplyForward(source.GetVertices()->GetData()[k]);
        // The skinned vertices are relative to the mesh's own world transformation, so both sides
        // are brought into world space before they are compared.
        const Vector3f shown =
            flag.mesh->world.GetRotate() * skinned.GetData()[k] + flag.mesh->world.GetTranslate();
        ExpectNear(shown, expected, 2e-5f, "skinned vertex");
    }
    // The copy keeps the texture, the coordinates and the triangles.
    const auto* effect = static_cast<TextureEffect*>(flag.mesh->GetEffect(0));
    ASSERT_NE(effect, nullptr);
    const auto* sourceEffect = static_cast<TextureEffect*>(source.GetEffect(0));
    // The texture object is shared with the static flag, while the coordinates are a separate
    // array with equal values.
    EXPECT_EQ(effect->GetTexture(0), sourceEffect->GetTexture(0));
    EXPECT_NE(effect->GetTextureCoordinates(0), sourceEffect->GetTextureCoordinates(0));
    EXPECT_EQ(effect->GetTextureCoordinates(0)->GetData()[3].x,
              sourceEffect->GetTextureCoordinates(0)->GetData()[3].x);
    EXPECT_EQ(flag.mesh->GetIndices()->GetQuantity(), source.GetIndices()->GetQuantity());
    // No scene update runs after the skinning, so Update itself has to leave the world
    // transformation and bound current.
    EXPECT_TRUE(flag.mesh->worldIsCurrent);
    EXPECT_TRUE(flag.mesh->worldBoundIsCurrent);

    // A bent chain moves the top vertices with the top body.
    flag.bodies[3]->position += Vector3f(0.25f, 0.0f, 0.0f);
    // Vertex 4 hangs on body 3 with weight 1, so it must follow the full 0.25 of that body.
    flag.Update(0.01);
    const Vector3f moved =
        flag.mesh->world.GetRotate() * skinned.GetData()[4] + flag.mesh->world.GetTranslate();
    const Vector3f rest = source.world.ApplyForward(source.GetVertices()->GetData()[4]);
    ExpectNear(moved, rest + Vector3f(0.25f, 0.0f, 0.0f), 2e-5f, "top vertex");
}

TEST(DynamicFlagTest, DeletingABuiltFlagGivesItsGateFlagBackAndLeavesTheChainToTheWorld)
{
    FlagWorld w;
    // Two flags stand for the same gate flag, which raises its use count to 2 and lets the test
    // delete one while the other remains.
    DynamicFlag& first = w.Make(2, true);
    DynamicFlag& again = w.Make(2, true);
    w.Probe(first.position + Vector3f(0.0f, 0.5f, 2.0f));
    w.world->Step(false);
    ASSERT_TRUE(first.built);
    ASSERT_TRUE(again.built);
    EXPECT_EQ(w.race.gates[2].firstUses, 2);
    const int bodies = w.world->GetBodies().GetQuantity();
    const int joints = w.world->GetJoints().GetQuantity();

    // Take it out of the world's listeners, as the skier does by deleting
    // the world first.
    w.world->GetStepListeners().Erase(&first);
    // Deletes the flag behind the reference first, which must not be used from here on. The other
    // flag is held by its own pointer and stays valid.
    w.flags.erase(w.flags.begin());
    // One user is left, so the static flag has to stay hidden; it comes back only when the count
    // reaches 0.
    EXPECT_EQ(w.race.gates[2].firstUses, 1);
    EXPECT_TRUE(w.race.gates[2].firstFlag->forceCull);
    ASSERT_EQ(w.race.releaseCalls.size(), 1u);
    EXPECT_EQ(w.race.releaseCalls[0], std::make_pair(2, true));
    // Both counts were taken with the two chains built, so the deleted flag has left its bodies
    // and joints in the world.
    EXPECT_EQ(w.world->GetBodies().GetQuantity(), bodies);
    EXPECT_EQ(w.world->GetJoints().GetQuantity(), joints);
}

TEST(DynamicFlagTest, AFlagWithoutTheTexturedStructureStaysStatic)
{
    const struct
    {
        const char* what;
        int shape; // 0 plain mesh, 1 no texture, 2 no coordinates, 3 no holder child
    } cases[] = {{"untextured mesh", 0}, {"no texture", 1}, {"no coordinates", 2}, {"no holder", 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without textured templates the gates keep the double's plain meshes, which is the whole
        // of case 0. The other cases change only the gate flag under test.
        FlagWorld w(false);
        Node* node = w.race.gates[1].firstFlag.Get();
        // The comparisons turn the case into the two switches: shape 1 gives (false, true), no
        // texture, and shape 2 gives (true, false), no coordinates.
        if (c.shape == 1 || c.shape == 2)
            node->SetChild(0, TexturedHolder(ClothPoints, c.shape != 1, c.shape != 2));
        if (c.shape == 3)
            node->DetachChildAt(0);
        w.race.sceneRoot->UpdateTransformsAndBounds(0.0, true);
        DynamicFlag& flag = w.Make(1, true);
        EXPECT_FALSE(flag.CanBuild());
        w.Probe(flag.position + Vector3f(0.0f, 0.5f, 2.0f));
        // The probe is inside the box, so the flag stays static because it cannot be built and not
        // for want of a contact.
        w.Steps(5);
        EXPECT_FALSE(flag.active);
        EXPECT_FALSE(flag.built);
        EXPECT_EQ(w.holder->GetActiveCount(), 0);
        EXPECT_TRUE(w.race.acquireCalls.empty());
        EXPECT_FALSE(node->forceCull);
    }
}

TEST(DynamicFlagTest, ASkiersBuiltFlagsAreGivenBackWhenTheSkierGoes)
{
    SkierTesting::SkierWorld w;
    for (int g = 0; g < w.race.gates.GetQuantity(); ++g)
    {
        w.race.gates[g].firstFlag->SetChild(0, TexturedHolder(ClothPoints));
        w.race.gates[g].secondFlag->SetChild(0, TexturedHolder(ClothPoints));
    }
    w.race.sceneRoot->UpdateTransformsAndBounds(0.0, true);
    std::unique_ptr<Skier> skier = w.NewRun();
    AttachmentHolder& holder = *skier->GetAttachments();
    // Six items, one for each of the two flags at three gates.
    ASSERT_EQ(holder.GetItemCount(), 6);
    // Gate 1's first flag (item 3) is met by the main body during a step.
    auto* flag = dynamic_cast<DynamicFlag*>(holder.GetItem(3));
    ASSERT_NE(flag, nullptr);
    // Guards the fixed item index above: with another order in the holder, the checks on firstUses
    // would look at the wrong flag.
    ASSERT_TRUE(flag->firstFlag);
    ASSERT_TRUE(flag->CanBuild());
    // Reports the contact by hand, so the main body need not be moved to the gate. This only marks
    // the flag as pending; the chain is built in the step that follows.
    flag->Collide(*skier->GetRig()->mainBody);
    EXPECT_TRUE(flag->pending);
    skier->StepPhysics();
    ASSERT_TRUE(flag->built);
    EXPECT_EQ(w.race.gates[1].firstUses, 1);
    EXPECT_EQ(w.race.dynamicFlags->GetChild(1).Get(), flag->mesh.Get());
    // The skier's frame skins it.
    skier->Update(0.01);

    // The holder and flag variables above point into the skier and must not be used after this.
    // The checks below read only the race, which outlives it.
    skier.reset();
    EXPECT_EQ(w.race.gates[1].firstUses, 0);
    EXPECT_FALSE(w.race.gates[1].firstFlag->forceCull);
    EXPECT_EQ(w.race.dynamicFlags->GetChild(1).Get(), nullptr);
    ASSERT_EQ(w.race.releaseCalls.size(), 1u);
    EXPECT_EQ(w.race.releaseCalls[0], std::make_pair(1, true));
}

} // namespace

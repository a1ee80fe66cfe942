/*
 * Checks how a skier is built and how it reacts to contacts. The tests first put meshes, curves or
 * player values into a small race world and then make a run, because the rig gathers them while it
 * is being constructed. Bodies are looked up afterwards by tag in the physics world, and the
 * controller, nodes and attachments through the rig. The contact tests pass hand-made contacts
 * straight to the skier, without stepping the simulation, and read the controller state, the fault
 * count and the momentum.
 */
#include "game/physics/skier/SkierTestSupport.h"

#include "engine/foundation/geometry/BSplineCurve.h"
#include "game/physics/attachment/AttachmentHolder.h"
#include "game/physics/attachment/BindingJoint.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/collision/BoxShape.h"
#include "game/physics/controller/SkierController.h"
#include "game/physics/flag/DynamicFlag.h"
#include "game/physics/ragdoll/Ragdoll.h"
#include "game/physics/ragdoll/RagdollLink.h"
#include "game/physics/ragdoll/RagdollPart.h"
#include "game/physics/skier/SkiParameters.h"
#include "game/physics/world/PhysicsWorld.h"
#include "tools/demodata/track/GeneratedMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using namespace Fm3;
using SkierTesting::SkierWorld;

// Objects that are not a RigidBody are skipped. The rest keep the order of the world's list, which
// the curve box test uses to match box k with segment k. The pointers still belong to the world.
std::vector<RigidBody*> BodiesTagged(PhysicsWorld& world, int tag)
{
    std::vector<RigidBody*> found;
    for (int i = 0; i < world.GetBodies().GetQuantity(); ++i)
    {
        RigidBody* body = dynamic_cast<RigidBody*>(world.GetBodies()[i]);
        if (body && body->tag == tag)
            found.push_back(body);
    }
    return found;
}

void ExpectTriple(const float actual[3], float a, float b, float c, const char* what)
{
    EXPECT_NEAR(actual[0], a, 1e-5f) << what;
    EXPECT_NEAR(actual[1], b, 1e-5f) << what;
    EXPECT_NEAR(actual[2], c, 1e-5f) << what;
}

// A set-up of 0, 0, 0 has a sum of zero, so no shares can be formed from it; the same fixed values
// are expected for the weathers 0 to 5.
TEST(SkiParametersTest, NoSetUpGivesTheDefaultsInEveryWeather)
{
    for (int weather = 0; weather <= 5; ++weather)
    {
        const SkiParameters p = SkiParameters::Compute(0, 0, 0, weather);
        ExpectTriple(p.turnRate, 120, 130, 160, "turn");
        ExpectTriple(p.gripRate, 1.3f, 2.3f, 2.0f, "grip rate");
        ExpectTriple(p.gripLimit, 0, 0, 0, "grip limit");
        EXPECT_FLOAT_EQ(p.glideFriction, 0.035f);
    }
}

// With 99, 0, 0 the first value holds the whole share and the others none. The glide fits the
// weather 4 formula of the next test with a share of 0: 0.03 * (1 - 0) + 0.002 = 0.032.
TEST(SkiParametersTest, AllCarveInSnowfallTurnsHardest)
{
    const SkiParameters p = SkiParameters::Compute(99, 0, 0, 4);
    ExpectTriple(p.turnRate, 180, 240, 280, "turn");
    ExpectTriple(p.gripRate, 0.6f, 2.1f, 1.5f, "grip rate");
    ExpectTriple(p.gripLimit, 0.3f, 0, 0, "grip limit");
    EXPECT_FLOAT_EQ(p.glideFriction, 0.032f);
}

TEST(SkiParametersTest, TheWeatherChoosesTheGripAndGlide)
{
    // An even set-up: each share a third.
    const float third = 1.0f / 3.0f;
    const struct
    {
        int weather;
        float exponent;
        float glide;
    } cases[] = {{2, 0.7f, 0.013f * (1.0f - std::pow(third, 0.65f))},
                 {3, 0.5f, 0.015f * (1.0f - std::pow(third, 0.5f))},
                 {4, 0.4f, 0.03f * (1.0f - third) + 0.002f},
                 {0, 0.0f, 0.01f}};
    for (const auto& c : cases)
    {
        const SkiParameters p = SkiParameters::Compute(50, 50, 50, c.weather);
        EXPECT_NEAR(p.glideFriction, c.glide, 1e-5f) << c.weather;
        if (c.weather == 0)
        {
            ExpectTriple(p.gripRate, 100, 10, 1, "other weather");
            ExpectTriple(p.gripLimit, 0.4f, 1, 3, "other weather");
        }
        else if (c.weather == 3)
        {
            // Each limit blends between 0.2 and its full value. Here q = (1/3)^0.5 = 0.577, so the
            // first is 0.6 * 0.577 + 0.2 * 0.423 = 0.431, the second 1.124 and the third 0.951.
            const float q = std::pow(third, c.exponent);
            ExpectTriple(p.gripLimit, 0.6f * q + 0.2f * (1 - q), 1.8f * q + 0.2f * (1 - q), 1.5f * q + 0.2f * (1 - q),
                         "weather 3");
        }
    }
}

// The player values and the weather are set before the skier is made, as the controller is checked
// straight after construction. They repeat the all-carve case, hence the turn rate of 280 and the
// glide of 0.032.
TEST(SkierRigTest, BuildsSixteenPartsWithTheirTagsGroupsAndSkiParameters)
{
    SkierWorld w;
    w.player->mCarve = 99;
    w.player->mGrip = 0;
    w.player->mSpeed = 0;
    w.race.weather = 4;
    std::unique_ptr<Skier> skier = std::make_unique<Skier>(&w.race, w.player.Get(), 1, 4, 0, 7, 0);
    const SkierRig& rig = *skier->GetRig();
    ASSERT_EQ(rig.ragdoll->GetPartCount(), SkierRig::PartCount);
    for (int i = 0; i < SkierRig::PartCount; ++i)
    {
        EXPECT_EQ(rig.GetPart(i)->body->tag, SkierRig::PartTag) << i;
        const int group = i == SkierRig::Back || i == SkierRig::Chest ? 3 : 1;
        EXPECT_EQ(rig.GetPart(i)->body->group, group) << i;
    }
    EXPECT_EQ(rig.mainBody->tag, SkierRig::MainBodyTag);
    EXPECT_FLOAT_EQ(rig.mainBody->mass, 40.0f);
    EXPECT_FLOAT_EQ(rig.rightSkiBody->mass, 5.0f);
    EXPECT_EQ(rig.GetPart(SkierRig::RightSki)->node->GetName(), String("ski1"));
    EXPECT_EQ(rig.GetPart(SkierRig::LeftPole)->node->GetName(), String("pole1"));
    EXPECT_TRUE(rig.GetPart(SkierRig::LeftPole)->linkLocked);
    EXPECT_TRUE(rig.GetPart(SkierRig::Head)->hasCrashLimits);
    EXPECT_FALSE(rig.GetPart(SkierRig::Pelvis)->hasCrashLimits);
    ASSERT_NE(rig.headNode.Get(), nullptr);
    EXPECT_FALSE(rig.binding->applyToA);
    for (int i = 0; i < rig.ragdoll->GetLinkCount(); ++i)
        EXPECT_FLOAT_EQ(rig.ragdoll->GetLink(i)->skiingJoint->velocityCoupling, 1.0f);
    EXPECT_FLOAT_EQ(rig.controller->turnRate[2], 280.0f);
    EXPECT_FLOAT_EQ(rig.controller->glideFriction, 0.032f);
    EXPECT_EQ(rig.shadowCasters[1], rig.GetPart(SkierRig::RightPole)->body);
    EXPECT_EQ(rig.shadowCasters[4], rig.leftSkiBody);
    // Two feet per gate of the test track.
    EXPECT_EQ(BodiesTagged(*skier->GetWorld(), SkierRig::FlagFootTag).size(), 6u);
    // Two idle simulated flags per gate, the gate's second flag first.
    const AttachmentHolder& holder = *skier->GetAttachments();
    ASSERT_EQ(holder.GetItemCount(), 6);
    EXPECT_EQ(holder.GetActiveCount(), 0);
    for (int i = 0; i < holder.GetItemCount(); ++i)
    {
        const auto* flag = dynamic_cast<const DynamicFlag*>(holder.GetItem(i));
        ASSERT_NE(flag, nullptr) << i;
        // Items come in pairs: item 3 belongs to gate 3 / 2 = 1 and, being odd, is that gate's
        // first flag.
        EXPECT_EQ(flag->gateIndex, i / 2) << i;
        EXPECT_EQ(flag->firstFlag, i % 2 == 1) << i;
        EXPECT_EQ(flag->mainBody, rig.mainBody) << i;
        EXPECT_FALSE(flag->built) << i;
    }
}

// The callback changes the scene before NewRun, so the skier is built from the reduced one. It
// must still get its full number of parts, and the steps at the end run them through the
// simulation.
TEST(SkierRigTest, MissingNodesLeaveTheirReferencesEmpty)
{
    // No head bone, no skis ("game_ski" makes both) and poles without mesh.
    SkierWorld w(RaceTesting::TrackLayout(), [](Node& scene) {
        for (const char* name : {"hls_1_c", "poleShape", "game_ski"})
        {
            Object* found = scene.FindObjectNamed(String(name));
            // A static_cast of a null pointer stays null, so the check below also catches a name
            // that was not found. A failed ASSERT leaves just this lambda; the test itself goes
            // on.
            Spatial* spatial = static_cast<Spatial*>(found);
            ASSERT_NE(spatial, nullptr) << name;
            // name is a plain char pointer; making a std::string compares the characters instead
            // of the addresses.
            if (std::string(name) == "hls_1_c")
            {
                // The head bone keeps its place: rename it instead.
                spatial->SetName(String("hls_9_c"));
                continue;
            }
            if (Spatial* parent = spatial->GetParent())
                static_cast<Node*>(parent)->DetachChild(spatial);
        }
    });
    std::unique_ptr<Skier> skier = w.NewRun();
    const SkierRig& rig = *skier->GetRig();
    EXPECT_EQ(rig.headNode.Get(), nullptr);
    ASSERT_EQ(rig.ragdoll->GetPartCount(), SkierRig::PartCount);
    // Without "ski1" and "ski2" the ski parts keep their bones as their
    // nodes; the poles hang in the hands without their mesh.
    EXPECT_EQ(rig.GetPart(SkierRig::RightSki)->node.Get(), rig.GetPart(SkierRig::RightSki)->bone.Get());
    EXPECT_EQ(rig.GetPart(SkierRig::LeftSki)->node.Get(), rig.GetPart(SkierRig::LeftSki)->bone.Get());
    EXPECT_EQ(rig.GetPart(SkierRig::LeftPole)->node->GetName(), String("pole1"));
    for (int i = 0; i < 20; ++i)
        skier->StepPhysics();
}

TEST(SkierRigTest, ARaceWithoutGatesGetsNoFeet)
{
    RaceTesting::TrackLayout layout;
    layout.gateCount = 0;
    SkierWorld w(layout);
    std::unique_ptr<Skier> skier = w.NewRun();
    EXPECT_TRUE(BodiesTagged(*skier->GetWorld(), SkierRig::FlagFootTag).empty());
    EXPECT_EQ(skier->GetAttachments()->GetItemCount(), 0);
}

// A straight curve of the given length along +z at height 0.
Pointer<SegmentedCurvef> Straight(float length, const char* name)
{
    // The middle point lies exactly halfway, so the quadratic curve advances evenly and arc length
    // s is found at z = s. The box test relies on this when it expects the centres by z.
    const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0.5f * length), Vector3f(0, 0, length)};
    Pointer<SegmentedCurvef> curve(new SegmentedCurvef);
    curve->SetName(String(name));
    curve->Build(BSplineCurvef(3, points, 2, false, true), 0.1f);
    return curve;
}

// The boxes are built in a bare world, without a skier. The expected number is the length divided
// by 3, rounded down, plus one: 2.5 m gives 1, 3 m gives 2 and 6 m gives 3. A lone box takes the
// last shape, and the middle shape is first used with three boxes.
TEST(SkierRigTest, CurveBoxesSplitTheCurveIntoEqualSegments)
{
    BoxShape first(0.2f, 1.0f, 1.5f), middle(0.2f, 1.0f, 1.5f), last(0.2f, 1.0f, 1.5f);
    const struct
    {
        float length;
        std::vector<const CollisionShape*> shapes;
    } cases[] = {
        {2.5f, {&last}},
        {6.0f, {&first, &middle, &last}},
        {3.0f, {&first, &last}},
    };
    for (const auto& c : cases)
    {
        PhysicsWorld world(0.01f, 0.0f, -5.41f, 0.0f);
        Pointer<SegmentedCurvef> curve = Straight(c.length, "c");
        SkierRig::BuildCurveBoxes(world, nullptr, &first, &middle, &last, 1.2f, 2.0f, 3.0f, *curve);
        const std::vector<RigidBody*> boxes = BodiesTagged(world, SkierRig::TrackBoxTag);
        ASSERT_EQ(boxes.size(), c.shapes.size()) << c.length;
        const float step = curve->GetTotalLength() / static_cast<float>(boxes.size());
        for (std::size_t k = 0; k < boxes.size(); ++k)
        {
            EXPECT_EQ(boxes[k]->shape, c.shapes[k]);
            EXPECT_TRUE(boxes[k]->fixed);
            EXPECT_FLOAT_EQ(boxes[k]->friction, 0.2f);
            EXPECT_FLOAT_EQ(boxes[k]->mass, 100.0f);
            // On the ground, beside the curve, in the middle of its segment.
            EXPECT_NEAR(boxes[k]->position.z, (static_cast<float>(k) + 0.5f) * step, 1e-3f);
            EXPECT_NEAR(boxes[k]->position.y, 1.0f, 1e-4f);
            EXPECT_NEAR(boxes[k]->position.x, 0.6f, 1e-4f);
            // The box frame is a rotation with its y axis up.
            EXPECT_NEAR(boxes[k]->orientation(1, 1), 1.0f, 1e-5f);
        }
    }
}

// The meshes go into the scene before NewRun, because the boxes are made while the skier is being
// built.
TEST(SkierRigTest, BannersStopAtTheFirstMissingNumberAndAreAtLeastThick)
{
    SkierWorld w;
    // "1" and "2" flat, "4" beyond the gap.
    for (int i : {1, 2, 4})
    {
        // Banner 1 runs from x = 10 to 14 and banner 2 from 20 to 24, both without extent in z.
        // That zero is what the lower limit of 0.2 below has to raise.
        const float x = 10.0f * static_cast<float>(i);
        w.race.sceneRoot->AttachChild(DemoData::MakeMesh(("bannersCollShape" + std::to_string(i)).c_str(),
                                                         {{x, 0, 0}, {x + 4, 0, 0}, {x, 1, 0}, {x + 4, 1, 0}},
                                                         {0, 1, 2, 2, 1, 3}));
    }
    std::unique_ptr<Skier> skier = w.NewRun();
    std::vector<RigidBody*> banners;
    for (RigidBody* body : BodiesTagged(*skier->GetWorld(), SkierRig::TrackBoxTag))
    {
        // Banner boxes carry the same tag as the boxes along curves; their mass of 10 against 100
        // sets them apart.
        if (body->mass == 10.0f)
            banners.push_back(body);
    }
    ASSERT_EQ(banners.size(), 2u);
    for (RigidBody* banner : banners)
    {
        const BoxShape& box = static_cast<const BoxShape&>(*banner->shape);
        EXPECT_GE(box.a, 0.2f);
        EXPECT_GE(box.b, 0.2f);
        EXPECT_GE(box.c, 0.2f);
        EXPECT_FLOAT_EQ(banner->friction, 0.1f);
        EXPECT_TRUE(banner->fixed);
    }
}

// 500 meshes without a gap are on offer and 499 boxes are expected: number 499 is still taken,
// number 500 is not, even though it exists.
TEST(SkierRigTest, TheBannerSearchEndsBefore500)
{
    SkierWorld w;
    for (int i = 1; i <= 500; ++i)
        w.race.sceneRoot->AttachChild(DemoData::MakeMesh(("bannersCollShape" + std::to_string(i)).c_str(),
                                                         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
    std::unique_ptr<Skier> skier = w.NewRun();
    int banners = 0;
    for (RigidBody* body : BodiesTagged(*skier->GetWorld(), SkierRig::TrackBoxTag))
        banners += body->mass == 10.0f ? 1 : 0;
    EXPECT_EQ(banners, 499);
}

// Each name series is searched on its own: the boards stop at the missing 3, so curve 4 gets no
// boxes, and the nets end after 1. A length of 7 m gives 7 / 3 rounded down plus one = 3 boxes,
// which makes 9 for the three curves found.
TEST(SkierRigTest, TrackCurvesAreFoundInOrderUntilTheFirstGap)
{
    SkierWorld w;
    for (const char* name : {"boards_curveShape1", "boards_curveShape2", "boards_curveShape4", "nets_curveShape1"})
        w.race.track.curves.push_back(Straight(7.0f, name));
    std::unique_ptr<Skier> skier = w.NewRun();
    const SkierRig& rig = *skier->GetRig();
    EXPECT_EQ(rig.boardCurves.GetQuantity(), 2);
    EXPECT_EQ(rig.netCurves.GetQuantity(), 1);
    EXPECT_EQ(rig.hangingNetCurves.GetQuantity(), 0);
    // Three segments per 7 m curve, boards and the net.
    EXPECT_EQ(BodiesTagged(*skier->GetWorld(), SkierRig::TrackBoxTag).size(), 9u);
}

// The contact callbacks, one case a row: who touches whom with which
// impulse, whether the skier falls, and which ski comes off.
TEST(SkierContactTest, ContactsCrashTheSkierOrTakeItsSkis)
{
    enum Self
    {
        MainBody,
        RightSki,
        LeftSki
    };
    // The rows sit on both sides of each limit. Against a board the main body falls above an
    // impulse of 40, and 40 itself does nothing; a flag foot fells it even at 0.001. A ski comes
    // off from 4 upwards, but not while the skier is still skiing, whatever the impulse of 1000 in
    // that row.
    const struct
    {
        const char* name;
        bool crashedBefore;
        Self self;
        int otherTag; // 0: the terrain
        float impulse;
        bool crashes;
        bool firstSkiLost;
        bool secondSkiLost;
    } cases[] = {
        {"main body against a board, gently", false, MainBody, 3, 40.0f, false, false, false},
        {"main body against a board, hard", false, MainBody, 3, 40.01f, true, false, false},
        {"main body on a flag foot", false, MainBody, 4, 0.001f, true, false, false},
        {"main body on the terrain", false, MainBody, 0, 1000.0f, false, false, false},
        {"ski on a flag foot while skiing", false, RightSki, 4, 1000.0f, false, false, false},
        {"crashed right ski, impulse 4", true, RightSki, 0, 4.0f, true, true, false},
        {"crashed left ski, impulse 4", true, LeftSki, 3, 4.0f, true, false, true},
        {"crashed ski, impulse 3.99", true, RightSki, 0, 3.99f, true, false, false},
        {"crashed main body", true, MainBody, 3, 1000.0f, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkierWorld w;
        std::unique_ptr<Skier> skier = w.NewRun();
        const SkierRig& rig = *skier->GetRig();
        if (c.crashedBefore)
            skier->Crash();
        const int faultsBefore = skier->GetRecord()->mFaultCount;
        RigidBody* self = c.self == MainBody ? rig.mainBody : (c.self == RightSki ? rig.rightSkiBody : rig.leftSkiBody);
        BoxShape shape(1, 1, 1);
        RigidBody other(&shape, Matrix3f::IDENTITY, 10.0f, Vector3f::ZERO, Matrix3f::IDENTITY, true, 1);
        other.tag = c.otherTag;
        skier->OnContact(*self, c.otherTag ? &other : nullptr, Vector3f::ZERO, Vector3f(0, c.impulse, 0), 0);
        EXPECT_EQ(skier->GetController()->GetState() == ControllerState::Fallen, c.crashes);
        if (!c.crashedBefore)
        {
            EXPECT_EQ(skier->GetRecord()->mFaultCount, faultsBefore + (c.crashes ? 1 : 0));
        }
        EXPECT_EQ(skier->GetController()->firstSkiLost, c.firstSkiLost);
        EXPECT_EQ(skier->GetController()->secondSkiLost, c.secondSkiLost);
    }
}

TEST(SkierContactTest, PartsPressOnOtherBodiesOnlyWithATenThousandthWhileSkiing)
{
    // The force is scaled down when three things meet: the skier has not crashed, the body is a
    // ragdoll part, and the other side is a body rather than the terrain. The three rows after the
    // first each break one of these and expect the full force.
    const struct
    {
        bool crashed;
        bool part;
        bool otherBody;
        float scale;
    } cases[] = {
        {false, true, true, 0.0001f}, {false, true, false, 1.0f}, {false, false, true, 1.0f},
        {true, true, true, 1.0f},
    };
    for (const auto& c : cases)
    {
        SkierWorld w;
        std::unique_ptr<Skier> skier = w.NewRun();
        if (c.crashed)
            skier->Crash();
        const SkierRig& rig = *skier->GetRig();
        RigidBody* self = c.part ? rig.pelvisBody : rig.mainBody;
        BoxShape shape(1, 1, 1);
        RigidBody other(&shape, Matrix3f::IDENTITY, 10.0f, Vector3f::ZERO, Matrix3f::IDENTITY, true, 1);
        const Vector3f before = self->momentum;
        skier->ApplyContactForce(*self, c.otherBody ? &other : nullptr, 0, Vector3f(0, 10.0f, 0), Vector3f::ZERO);
        // 10 * 0.0001 leaves 0.001, a hundred times the tolerance, so a part that is not pushed at
        // all would fail too.
        EXPECT_NEAR(self->momentum.y - before.y, 10.0f * c.scale, 1e-5f)
            << c.crashed << c.part << c.otherBody;
    }
}

} // namespace

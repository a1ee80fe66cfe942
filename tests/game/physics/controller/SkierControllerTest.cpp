#include "game/physics/SkierRigTestSupport.h"
#include "game/physics/attachment/BodyAttachment.h"
#include "game/physics/joint/BallJoint.h"
#include "game/physics/ragdoll/RagdollLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Fm3;
using namespace SkierTesting;

namespace
{

bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Whether the controller's generator is where a fresh one of the same seed
// is after `draws` draws (compared on copies, so neither moves).
bool DrawnTimes(const SkierController& controller, std::int32_t seed, int draws)
{
    RandomGenerator expected(static_cast<std::uint32_t>(seed));
    for (int i = 0; i < draws; ++i)
        expected.NextUInt32();
    RandomGenerator actual = controller.GetRandom();
    for (int i = 0; i < 4; ++i)
    {
        if (actual.NextUInt32() != expected.NextUInt32())
            return false;
    }
    return true;
}

TEST(SkierController, PostureIndexKeepsItsValueBetweenTheThresholds)
{
    SkierRig rig;
    SkierController& c = *rig.controller;
    // Posture, then the index it leaves; a posture in a dead band keeps
    // the index before it.
    const std::vector<std::pair<float, int>> sequence = {
        {0.5f, 1},  {0.3f, 1},  {0.21f, 1}, {0.19f, 0}, {0.25f, 0}, {0.29f, 0}, {0.31f, 1}, {0.79f, 1},
        {0.81f, 2}, {0.71f, 2}, {0.69f, 1}, {1.0f, 2},  {1.5f, 2},  {0.0f, 0},  {-1.0f, 0}};
    for (const auto& [posture, index] : sequence)
    {
        c.posture = posture;
        c.SelectPostureParameters();
        EXPECT_EQ(c.postureIndex, index) << posture;
        EXPECT_GE(c.posture, 0.0f);
        EXPECT_LE(c.posture, 1.0f);
    }
    // The parameters of each index: drag factors 1, 2.9 and about 6.006 (1.37 / 0.52 x 1.9 + 1).
    const float factors[3] = {1.0f, 2.9f, 6.0058f};
    const float postures[3] = {0.0f, 0.5f, 1.0f};
    c.gripScale = 2.0f;
    c.limitScale = 3.0f;
    c.glideScale = 4.0f;
    for (int k = 0; k < 3; ++k)
    {
        c.posture = postures[k];
        c.SelectPostureParameters();
        ASSERT_EQ(c.postureIndex, k);
        EXPECT_NEAR(c.groundDrag, 0.00075f * factors[k], 0.00075f * 1e-4f) << k;
        EXPECT_NEAR(c.airDrag, 0.0015f * factors[k], 0.0015f * 1e-4f) << k;
        EXPECT_EQ(c.currentTurnRate, c.turnRate[k]);
        EXPECT_EQ(c.currentGripRate, c.gripRate[k] * 2.0f);
        EXPECT_EQ(c.currentGripLimit, c.gripLimit[k] * 3.0f);
        EXPECT_EQ(c.currentGlide, 0.01f * 4.0f);
    }
}

TEST(SkierController, WithNoKeyHeldOnFlatGroundThePostureSettlesInTheMiddle)
{
    SkierRig rig;
    rig.PlaceAt(0.0f, 0.0f);
    rig.controller->posture = 0.95f;
    rig.Step(100);
    const SkierController& c = *rig.controller;
    EXPECT_EQ(c.GetState(), ControllerState::Skiing);
    EXPECT_TRUE(c.onGround);
    EXPECT_EQ(c.posture, 0.5f);
    EXPECT_EQ(c.postureIndex, 1);
    EXPECT_NEAR(c.groundDrag, 2.9f * c.groundDragBase, 1e-7f);
    EXPECT_NEAR(c.airDrag, 2.9f * c.airDragBase, 1e-7f);
    EXPECT_TRUE(Finite(rig.mainBody->position));
}

// "accel" from the middle reaches the full tuck after about 37 steps; the
// index follows the posture of the step before, to 0 only below 0.2 and
// back to 1 only above 0.3.
TEST(SkierController, HoldingAccelTucksAndTheIndexSwitchesWithHysteresis)
{
    SkierRig rig;
    rig.PlaceAt(0.0f, 0.0f);
    SkierController& c = *rig.controller;
    ASSERT_EQ(c.posture, 0.5f);
    c.accelerate = 1;
    std::vector<float> postures = {c.posture};
    std::vector<int> indices = {c.postureIndex};
    int full = -1;
    for (int step = 1; step <= 60; ++step)
    {
        rig.Step();
        postures.push_back(c.posture);
        indices.push_back(c.postureIndex);
        if (full < 0 && c.posture == 0.0f)
            full = step;
    }
    EXPECT_GE(full, 37);
    EXPECT_LE(full, 38);

    c.accelerate = 0;
    for (int step = 0; step < 60; ++step)
    {
        rig.Step();
        postures.push_back(c.posture);
        indices.push_back(c.postureIndex);
    }
    EXPECT_EQ(c.posture, 0.5f);

    // Each step's index comes from the posture the step began with.
    int downs = 0;
    int ups = 0;
    for (std::size_t n = 1; n < indices.size(); ++n)
    {
        if (indices[n] == 0 && indices[n - 1] == 1)
        {
            ++downs;
            EXPECT_LT(postures[n - 1], 0.2f);
            EXPECT_GE(postures[n - 2], 0.2f);
        }
        if (indices[n] == 1 && indices[n - 1] == 0)
        {
            ++ups;
            EXPECT_GT(postures[n - 1], 0.3f);
            EXPECT_LE(postures[n - 2], 0.3f);
        }
    }
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
}

TEST(SkierController, SteeringRampsUpWhileHeldAndDecaysGeometricallyAfter)
{
    SkierRig rig;
    rig.PlaceAt(0.0f, 0.0f);
    SkierController& c = *rig.controller;
    c.steerLeft = 1;
    rig.Step(100);
    EXPECT_NEAR(c.steerRate, 0.2f, 1e-5f);
    // The pose caps the amount at 0.7.
    EXPECT_FLOAT_EQ(c.steerAmount, 0.7f);

    c.steerLeft = 0;
    rig.Step();
    EXPECT_NEAR(c.steerRate, -0.005f, 1e-7f);
    float amount = c.steerAmount;
    EXPECT_LT(amount, 0.7f);
    for (int i = 0; i < 20; ++i)
    {
        rig.Step();
        EXPECT_LT(c.steerRate, 0.0f);
        EXPECT_FLOAT_EQ(c.steerAmount, amount * (1.0f + c.steerRate));
        amount = c.steerAmount;
    }
    EXPECT_GT(amount, 0.0f);

    // Both keys apply the ramp twice (and right wins the torque).
    SkierRig both;
    both.PlaceAt(0.0f, 0.0f);
    both.controller->steerLeft = 1;
    both.controller->steerRight = 1;
    both.Step(10);
    EXPECT_NEAR(both.controller->steerRate, 0.04f, 1e-5f);
}

// The generator is drawn exactly once per on-ground step of the skiing
// state: never while waiting, pushing off, in the air or fallen.
TEST(SkierController, TheGeneratorIsDrawnOncePerOnGroundSkiingStep)
{
    const std::int32_t seed = 777;
    SkierRig rig(Slope(0.0f), 40.0f, 40.0f, 2.0f, seed);
    SkierController& c = *rig.controller;
    rig.Step(5);
    EXPECT_EQ(c.GetState(), ControllerState::Waiting);
    EXPECT_TRUE(DrawnTimes(c, seed, 0));

    // The silent step of the placement is a skiing step on the ground too.
    rig.PlaceAt(0.0f, 0.0f);
    int draws = 1;
    EXPECT_TRUE(DrawnTimes(c, seed, draws));
    for (int i = 0; i < 30; ++i)
    {
        rig.Step();
        draws += c.onGround ? 1 : 0;
        ASSERT_TRUE(DrawnTimes(c, seed, draws)) << i;
    }
    EXPECT_EQ(draws, 31);

    // Two metres up: in the air until it comes down (the silent step too).
    rig.controller->Place(Vector3f(0.0f, 2.1f, 0.0f), Matrix3f::IDENTITY, Vector3f(0.0f, 0.0f, 3.0f));
    EXPECT_FALSE(c.onGround);
    for (int i = 0; i < 20; ++i)
    {
        rig.Step();
        ASSERT_FALSE(c.onGround);
    }
    EXPECT_TRUE(DrawnTimes(c, seed, draws));

    c.Fall();
    rig.Step(20);
    EXPECT_EQ(c.GetState(), ControllerState::Fallen);
    EXPECT_TRUE(DrawnTimes(c, seed, draws));
}

// Ground test: 0.3 above the terrain is in the air, where only drag and
// damping act; over a spot without terrain the height counts as 0.
TEST(SkierController, AboveTheClearanceOnlyDragAndDampingAct)
{
    struct Case
    {
        const char* what;
        float ground; // the terrain's height over x, z in [-20, 20]
        float x, height;
        bool onGround;
    };
    const Case cases[] = {
        {"just below the clearance", 0.0f, 0.0f, 0.29f, true},
        {"at the clearance", 0.0f, 0.0f, 0.3f, false},
        {"high up", -2.0f, 0.0f, 1.0f, false},
        {"beside the terrain, near 0", -2.0f, 30.0f, 0.25f, true},
        {"beside the terrain, above 0.3", -2.0f, 30.0f, 0.35f, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        const float ground = k.ground;
        SkierRig rig([ground](float, float) { return ground; });
        rig.PlaceAt(0.0f, 0.0f);
        rig.Step(3);
        SkierController& c = *rig.controller;
        RigidBody& body = *rig.mainBody;
        body.position = Vector3f(k.x, k.height, 0.0f);
        body.momentum = body.mass * Vector3f(1.0f, -0.5f, 6.0f);
        body.angularMomentum = Vector3f(2.0f, 5.0f, -1.0f);
        body.UpdateBounds();
        const Vector3f v = body.momentum / body.mass;
        const Vector3f omega = body.worldInverseInertia * body.angularMomentum;
        const Matrix3f inertia = body.orientation * body.bodyInertia * body.inverseOrientation;
        RandomGenerator before = c.GetRandom();
        rig.Step();
        EXPECT_EQ(c.onGround, k.onGround);
        RandomGenerator after = c.GetRandom();
        EXPECT_EQ(before.NextUInt32() == after.NextUInt32(), !k.onGround);
        if (k.onGround)
            continue;
        // Gravity, quadratic drag with the air coefficient, damping.
        Vector3f direction = v;
        direction.Normalize();
        const float speed = v.Length();
        const Vector3f drag = body.mass * ((-c.airDrag * speed * speed) * direction);
        const Vector3f expected = body.mass * rig.world.GetGravity() + drag;
        EXPECT_NEAR(body.force.x, expected.x, 1e-3f);
        EXPECT_NEAR(body.force.y, expected.y, 1e-3f);
        EXPECT_NEAR(body.force.z, expected.z, 1e-3f);
        const Vector3f damping = inertia * (-2.0f * omega);
        EXPECT_NEAR(body.torque.x, damping.x, 1e-3f);
        EXPECT_NEAR(body.torque.y, damping.y, 1e-3f);
        EXPECT_NEAR(body.torque.z, damping.z, 1e-3f);
        EXPECT_FALSE(c.jumpPreload);
    }
}

TEST(SkierController, TheJumpPreloadActsOnlyBetween07And1SecondOfHolding)
{
    SkierRig rig;
    rig.PlaceAt(0.0f, 0.0f);
    SkierController& c = *rig.controller;
    c.jump = 1;
    int preloads = 0;
    float held = 0.0f;
    for (int step = 0; step < 130; ++step)
    {
        rig.Step();
        held += 0.01f;
        EXPECT_FLOAT_EQ(c.jumpHold, held);
        if (!c.onGround)
            continue;
        EXPECT_EQ(c.jumpPreload, c.jumpHold > 0.7f && c.jumpHold < 1.0f) << c.jumpHold;
        preloads += c.jumpPreload ? 1 : 0;
    }
    EXPECT_GE(preloads, 28);
    EXPECT_LE(preloads, 30);
    EXPECT_FALSE(c.jumpPreload);

    c.jump = 0;
    rig.Step();
    EXPECT_EQ(c.jumpHold, 0.0f);
}

TEST(SkierController, ThePushOffHandsOverToSkiingWithinTheStepItEnds)
{
    const std::int32_t seed = 99;
    SkierRig rig(Slope(0.0f), 40.0f, 40.0f, 2.0f, seed);
    SkierController& c = *rig.controller;
    rig.PlaceAt(0.0f, 0.0f);
    rig.Step(10);
    int draws = 11; // with the placement's silent step
    ASSERT_TRUE(DrawnTimes(c, seed, draws));

    c.StartRun();
    EXPECT_EQ(c.GetState(), ControllerState::PushingOff);
    EXPECT_EQ(c.poseWeight, 0.0f);
    EXPECT_FALSE(rig.mainBody->disabled);
    EXPECT_EQ(rig.Weight(StartFirst + 2), 1.0f);
    int steps = 0;
    float lastPoseWeight = 0.0f;
    while (c.GetState() == ControllerState::PushingOff && steps < 400)
    {
        const float before = c.pushOffTime;
        rig.Step();
        ++steps;
        if (c.GetState() == ControllerState::PushingOff)
        {
            // No noise while pushing off; the grid fades in over the last 0.5 s.
            ASSERT_TRUE(DrawnTimes(c, seed, draws));
            EXPECT_GE(c.pushOffTime, 0.0f);
            EXPECT_NEAR(c.poseWeight, std::fmin(1.0f, std::fmax(0.0f, (0.5f - c.pushOffTime) / 0.5f)), 1e-6f);
            EXPECT_NEAR(rig.Weight(StartFirst + 2), 1.0f - c.poseWeight, 1e-6f);
            EXPECT_GE(c.poseWeight, lastPoseWeight);
            lastPoseWeight = c.poseWeight;
        }
        else
        {
            EXPECT_LT(before - 0.01f, 0.0f);
        }
    }
    EXPECT_EQ(steps, 321);
    EXPECT_EQ(c.GetState(), ControllerState::Skiing);
    EXPECT_LT(c.pushOffTime, 0.0f);
    // The step that ended the push-off already ran the ski forces.
    EXPECT_TRUE(c.onGround);
    EXPECT_TRUE(DrawnTimes(c, seed, draws + 1));
    EXPECT_EQ(c.poseWeight, 1.0f);
    EXPECT_EQ(rig.skeleton.mixer->ChannelsOf(StartFirst + 2), 0);
}

// Place: one silent step, then the binding and the ragdoll's joints stay
// locked until the step on which LockTime first tests negative.
TEST(SkierController, AfterPlaceTheLocksHoldUntilLockTimeTestsNegative)
{
    SkierRig rig;
    SkierController& c = *rig.controller;
    const std::uint32_t count = rig.world.GetStepCount();
    const Vector3f placed(0.0f, 0.1f, 0.0f);
    c.Place(placed, Matrix3f::IDENTITY, Vector3f(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(rig.world.GetStepCount(), count);
    EXPECT_GT(rig.mainBody->position.z, placed.z); // the silent step moved it
    EXPECT_EQ(c.GetState(), ControllerState::Skiing);
    EXPECT_EQ(c.lockTime, 0.5f);
    EXPECT_FALSE(c.locksReleased);

    // The steps the float count-down takes.
    int lockedSteps = 0;
    for (float t = 0.5f; t > 0.0f; t -= 0.01f)
        ++lockedSteps;
    EXPECT_GE(lockedSteps, 50);
    EXPECT_LE(lockedSteps, 51);

    const BallJoint* arm = rig.ragdoll->GetPart(RightUpperArm)->link->skiingJoint;
    for (int step = 1; step <= lockedSteps + 1; ++step)
    {
        const bool negative = c.lockTime < 0.0f;
        rig.Step();
        if (step <= lockedSteps)
        {
            ASSERT_FALSE(negative) << step;
            EXPECT_TRUE(rig.binding->locked) << step;
            EXPECT_TRUE(arm->locked) << step;
            EXPECT_FALSE(c.locksReleased) << step;
        }
        else
        {
            EXPECT_TRUE(negative);
            EXPECT_FALSE(rig.binding->locked);
            EXPECT_FALSE(arm->locked);
            EXPECT_TRUE(c.locksReleased);
        }
    }
    // The skis stay locked on the main body while skiing.
    EXPECT_TRUE(rig.binding->GetFirstSkiJoint()->locked);
    EXPECT_TRUE(rig.binding->GetFirstSkiJoint()->active);
}

// Falling gives the ragdoll the run: crash mode, the poles off and following
// their bodies, the main body and the binding out of the step. Placing the
// skier again puts everything back.
TEST(SkierController, FallAndPlaceHandTheSkierToTheRagdollAndBack)
{
    SkierRig rig([](float x, float z) { return Slope(0.1f)(x, z); });
    rig.PlaceAt(0.0f, 0.0f, Vector3f(0.0f, 0.0f, 4.0f));
    rig.Step(60);
    SkierController& c = *rig.controller;
    c.Fall();
    EXPECT_EQ(c.GetState(), ControllerState::Fallen);
    EXPECT_TRUE(rig.ragdoll->IsCrashMode());
    EXPECT_TRUE(rig.mainBody->disabled);
    EXPECT_FALSE(rig.binding->active);
    EXPECT_FALSE(rig.binding->GetFirstSkiJoint()->active);
    EXPECT_TRUE(c.polesLost);
    EXPECT_EQ(rig.Part(RightPole)->node->GetParent(), rig.freeNode.Get());
    EXPECT_TRUE(rig.world.GetStepListeners().Contains(c.GetFirstPoleAttachment()));
    rig.Step(100);
    for (int i = 0; i < rig.ragdoll->GetPartCount(); ++i)
        EXPECT_TRUE(Finite(rig.Part(i)->body->position)) << i;

    rig.PlaceAt(2.0f, 5.0f);
    EXPECT_EQ(c.GetState(), ControllerState::Skiing);
    EXPECT_FALSE(rig.ragdoll->IsCrashMode());
    EXPECT_FALSE(rig.mainBody->disabled);
    EXPECT_TRUE(rig.binding->active);
    EXPECT_FALSE(c.polesLost);
    EXPECT_EQ(rig.Part(RightPole)->node->GetParent(), rig.Part(RightPole)->parentNode.Get());
    EXPECT_FALSE(rig.world.GetStepListeners().Contains(c.GetFirstPoleAttachment()));
    // The pelvis sits on the main body again.
    EXPECT_LT((rig.Part(Pelvis)->body->position - rig.mainBody->position).Length(), 1.5f);

    // A lost ski follows its own body until it is put back.
    c.SetFirstSkiLost(true);
    EXPECT_EQ(rig.Part(RightSki)->node->GetParent(), rig.freeNode.Get());
    EXPECT_FALSE(rig.Part(RightSki)->attached);
    c.SetFirstSkiLost(true);
    c.SetFirstSkiLost(false);
    EXPECT_TRUE(rig.Part(RightSki)->attached);
    EXPECT_EQ(rig.freeNode->GetQuantity() > 0 ? rig.freeNode->GetChild(0).Get() : nullptr, nullptr);
}

} // namespace

#include "engine/foundation/math/Maths.h"
#include "game/physics/SkierRigTestSupport.h"
#include "game/physics/joint/BallJoint.h"
#include "game/physics/ragdoll/RagdollLink.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Fm3;
using namespace SkierTesting;

namespace
{

bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool AllFinite(const SkierRig& rig)
{
    const Array<CollisionProxy*>& bodies = rig.world.GetBodies();
    for (int i = 0; i < bodies.GetQuantity(); ++i)
    {
        const RigidBody* body = static_cast<const RigidBody*>(bodies[i]);
        if (!Finite(body->position) || !Finite(body->momentum) || !Finite(body->angularMomentum))
            return false;
    }
    return true;
}

TEST(SkierBlending, AirBlendFallsOnTheGroundAndFillsAfterHalfASecondInTheAir)
{
    SkierRig rig;
    rig.PlaceAt(0.0f, 0.0f);
    SkierController& c = *rig.controller;
    c.airBlend = 0.5f;
    rig.Step();
    ASSERT_TRUE(c.onGround);
    EXPECT_NEAR(c.airBlend, 0.46f, 1e-6f);

    c.Place(Vector3f(0.0f, 4.0f, 0.0f), Matrix3f::IDENTITY, Vector3f::ZERO);
    c.airBlend = 0.0f;
    rig.Step(49);
    ASSERT_FALSE(c.onGround);
    EXPECT_NEAR(c.airBlend, 0.98f, 1e-5f);
    rig.Step();
    EXPECT_NEAR(c.airBlend, 1.0f, 1e-5f);
    // In the air the jump grid carries the weight.
    float jumpSum = 0.0f;
    for (int i = JumpGridFirst; i < JumpGridFirst + 9; ++i)
        jumpSum += rig.Weight(i);
    EXPECT_NEAR(jumpSum, c.poseWeight * c.airBlend, 1e-5f);
}

TEST(SkierBlending, TheMissedFlagGestureFadesInHoldsAndFadesOut)
{
    SkierRig rig;
    rig.PlaceAt(0.0f, 0.0f);
    rig.Step(5);
    SkierController& c = *rig.controller;
    c.StartMissFlagAnimation();
    EXPECT_EQ(c.overlayState, 0);
    EXPECT_EQ(c.overlayDuration, MissFlagSeconds);
    EXPECT_EQ(rig.skeleton.mixer->ChannelsOf(MissFlagAnimation), 1);

    // The times (in steps) at which each state is first seen.
    int seen[4] = {-1, -1, -1, -1};
    for (int step = 1; step <= 200; ++step)
    {
        rig.Step();
        if (seen[c.overlayState] < 0)
            seen[c.overlayState] = step;
        if (c.overlayState < 3)
        {
            EXPECT_NEAR(rig.Weight(MissFlagAnimation), c.overlayState == 1 ? 1.0f : c.overlayWeight, 1e-6f);
            EXPECT_NEAR(c.poseWeight + (c.overlayState == 1 ? 1.0f : c.overlayWeight), 1.0f, 1e-6f);
        }
    }
    // In over 0.25 s, held until the clip's duration (1 s), out over 0.5 s.
    EXPECT_NEAR(seen[1], 26, 1);
    EXPECT_NEAR(seen[2], 101, 1);
    EXPECT_NEAR(seen[3], 152, 1);
    EXPECT_EQ(c.poseWeight, 1.0f);
    EXPECT_EQ(c.overlayWeight, 0.0f);
    EXPECT_EQ(rig.skeleton.mixer->ChannelsOf(MissFlagAnimation), 0);
}

TEST(SkierBlending, AFallStopsTheGestureAtOnceAndSkiingAgainRestoresTheGrid)
{
    SkierRig rig;
    rig.PlaceAt(0.0f, 0.0f);
    SkierController& c = *rig.controller;
    c.StartMissFlagAnimation();
    rig.Step(11);
    ASSERT_EQ(c.overlayState, 0);
    const float poseWeight = c.poseWeight;
    EXPECT_LT(poseWeight, 1.0f);
    EXPECT_GT(poseWeight, 0.0f);

    c.Fall();
    EXPECT_EQ(c.overlayState, 3);
    EXPECT_EQ(rig.skeleton.mixer->ChannelsOf(MissFlagAnimation), 0);
    rig.Step(30);
    EXPECT_EQ(c.poseWeight, poseWeight);

    rig.PlaceAt(0.0f, 0.0f);
    EXPECT_EQ(c.poseWeight, 1.0f);
}

// The run-out along a generated finish curve: the path's speed falls to 0
// at T, where it has covered the curve's length; the finish gesture starts
// 0.6 s before T with the chosen animation.
TEST(SkierRunOut, AlongAFinishCurveTheSkierStopsAtTheCurvesEnd)
{
    SkierRig rig;
    rig.PlaceAt(0.0f, -15.0f, Vector3f(0.0f, 0.0f, 8.0f));
    rig.Step(5);
    SkierController& c = *rig.controller;
    const Vector3f at = rig.mainBody->position;
    Pointer<SegmentedCurvef> curve =
        FinishLine(Vector3f(at.x, at.y, at.z + 1.0f), Vector3f(0.3f, 0.0f, 1.0f), 20.0f);
    c.Finish(curve.Get(), 1);
    EXPECT_EQ(c.GetState(), ControllerState::RunningOut);
    EXPECT_EQ(c.GetFinishAnimation(), FinishFirst + 1);
    EXPECT_TRUE(rig.binding->hold);
    EXPECT_FALSE(rig.ragdoll->GetSyncAllBones());

    const Vector3f v = rig.mainBody->momentum / rig.mainBody->mass;
    rig.Step();
    const RunOutPath& path = c.GetRunOut();
    ASSERT_TRUE(path.HasDuration());
    const float v0 = Vector3f(v.x, 0.0f, v.z).Length();
    EXPECT_NEAR(path.GetStartSpeed(), v0, 1e-4f);
    EXPECT_FLOAT_EQ(path.GetLength(), curve->GetTotalLength());
    const float T = path.GetDuration();
    EXPECT_NEAR(T, 3.0f * path.GetLength() / (2.0f * v0), 1e-4f);
    EXPECT_NEAR(path.GetDistance(T), path.GetLength(), 1e-3f);
    EXPECT_NEAR((path.GetDistance(T) - path.GetDistance(T - 0.01f)) / 0.01f, 0.0f, 0.05f);
    EXPECT_GT((path.GetDistance(0.02f) - path.GetDistance(0.01f)) / 0.01f, 0.9f * v0);
    // From the curve's middle on, the path lies on the curve.
    const Vector3f end = path.GetPoint(T);
    const Vector3f last = curve->GetPosition(curve->GetTotalLength());
    EXPECT_NEAR(end.x, last.x, 1e-3f);
    EXPECT_NEAR(end.z, last.z, 1e-3f);
    EXPECT_TRUE(rig.mainBody->noGravity);
    EXPECT_TRUE(rig.mainBody->noTerrainCollision);

    // The body follows the path within a step's travel.
    int gestureStep = -1;
    for (int step = 2; step < 600 && gestureStep < 0; ++step)
    {
        rig.Step();
        const float t = static_cast<float>(rig.world.GetTimeOfStep(rig.world.GetStepCount() - 1) -
                                           c.GetRunOutStartTime() + 0.01);
        if (c.GetState() == ControllerState::FinishGesture)
        {
            gestureStep = step;
            EXPECT_GE(t, T - 0.6f);
            EXPECT_LT(t - 0.01f, T - 0.6f);
            break;
        }
        const Vector3f p = path.GetPoint(t);
        const Vector3f& q = rig.mainBody->position;
        EXPECT_LT(Vector3f(p.x - q.x, 0.0f, p.z - q.z).Length(), path.GetFeedSpeed(t) * 0.01f + 1e-3f)
            << step;
    }
    ASSERT_GT(gestureStep, 0);
    EXPECT_FALSE(rig.binding->hold);
    EXPECT_EQ(rig.skeleton.mixer->ChannelsOf(FinishFirst + 1), 2);
    EXPECT_TRUE(rig.mainBody->disabled);
    rig.Step(40);
    // The gesture fades in over 0.25 s against the grid.
    EXPECT_NEAR(c.finishAnimationTime, 0.4f, 1e-4f);
    EXPECT_EQ(c.poseWeight, 0.0f);
    EXPECT_EQ(rig.Weight(FinishFirst + 1), 1.0f);
    EXPECT_TRUE(AllFinite(rig));
}

// Without a finish curve the run-out follows the straight line ahead; with
// no speed it holds the start point and the gesture starts at once.
// Nothing that reaches a body is ever non-finite.
TEST(SkierRunOut, WithoutACurveOrWithoutSpeedTheRunOutEndsInTheGestureWithFiniteBodies)
{
    struct Case
    {
        const char* what;
        bool curve;
        float speed;
        float duration; // of the path; 0: none
    };
    const Case cases[] = {
        {"no curve, moving: the line ahead for one second's length", false, 6.0f, 1.5f},
        {"no curve, standing", false, 0.0f, 0.0f},
        {"a curve, standing", true, 0.0f, 0.0f},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        SkierRig rig;
        rig.PlaceAt(0.0f, -10.0f, Vector3f(0.0f, 0.0f, k.speed));
        rig.Step(2);
        SkierController& c = *rig.controller;
        if (k.speed == 0.0f)
        {
            rig.mainBody->momentum = Vector3f::ZERO;
            rig.mainBody->angularMomentum = Vector3f::ZERO;
        }
        const Vector3f start = rig.mainBody->position;
        Pointer<SegmentedCurvef> curve = FinishLine(start, Vector3f::UNIT_Z, 10.0f);
        c.Finish(k.curve ? curve.Get() : nullptr, 2);
        rig.Step();
        const RunOutPath& path = c.GetRunOut();
        EXPECT_EQ(path.HasDuration(), k.duration > 0.0f);
        EXPECT_NEAR(path.GetDuration(), k.duration, 1e-2f);
        if (k.duration == 0.0f)
        {
            EXPECT_EQ(c.GetState(), ControllerState::FinishGesture);
            EXPECT_EQ(rig.skeleton.mixer->ChannelsOf(FinishFirst + 2), 2);
        }
        else
        {
            // The path runs straight ahead.
            const Vector3f p = path.GetPoint(0.5f * k.duration);
            EXPECT_NEAR(p.x, path.GetStart().x, 1e-3f);
            EXPECT_GT(p.z, path.GetStart().z + 1.0f);
            EXPECT_NEAR(path.GetDistance(k.duration), path.GetLength(), 1e-3f);
            EXPECT_NEAR(path.GetLength(), path.GetStartSpeed(), 1e-5f);
        }
        for (float t : {0.0f, 0.5f, 1.0f, 5.0f})
        {
            EXPECT_TRUE(Finite(path.GetPoint(t))) << t;
            EXPECT_TRUE(Finite(path.GetHeading(t))) << t;
            EXPECT_TRUE(std::isfinite(path.GetFeedSpeed(t))) << t;
        }
        rig.Step(250);
        EXPECT_EQ(c.GetState(), ControllerState::FinishGesture);
        EXPECT_TRUE(AllFinite(rig));
        if (k.duration == 0.0f)
        {
            // It held its start, a little above the ground.
            EXPECT_NEAR(rig.mainBody->position.x, path.GetStart().x, 1e-3f);
            EXPECT_NEAR(rig.mainBody->position.z, path.GetStart().z, 1e-3f);
        }
    }
}

} // namespace

namespace
{

TEST(SkierPose, NeutralStanceLandingAndLeanFollowThePhysicsState)
{
    SkierRig rig([](float, float) { return 0.0f; });
    SkierController& c = *rig.controller;

    // A full tuck gives 0, the middle 0.7, upright 0.85.
    const std::pair<float, float> stances[] = {
        {0.0f, 0.0f}, {0.25f, 0.525f}, {0.5f, 0.7f}, {0.75f, 0.775f}, {1.0f, 0.85f}};
    for (const auto& [posture, stance] : stances)
    {
        c.posture = posture;
        EXPECT_NEAR(c.NeutralStance(), stance, 1e-6f) << posture;
    }

    // Two metres above flat ground: the landing time along the normal
    // speed; slow approaches are gentle; rising or gliding gives none.
    struct Landing
    {
        Vector3f velocity;
        bool predicted;
        float time;
        bool gentle;
    };
    const Landing landings[] = {
        {Vector3f(0.0f, -5.0f, 3.0f), true, 0.4f, false},
        {Vector3f(1.0f, -1.0f, 3.0f), true, 2.0f, true},
        {Vector3f(0.0f, 0.00001f, 3.0f), false, 0.0f, false},
        {Vector3f(0.0f, 2.0f, 3.0f), false, 0.0f, false},
    };
    RigidBody& body = *rig.mainBody;
    for (const Landing& l : landings)
    {
        body.position = Vector3f(0.0f, 2.0f, 0.0f);
        body.momentum = body.mass * l.velocity;
        float time = -1.0f;
        bool gentle = false;
        EXPECT_EQ(c.PredictLanding(time, gentle), l.predicted) << l.velocity.y;
        if (!l.predicted)
            continue;
        EXPECT_NEAR(time, l.time, 1e-5f);
        EXPECT_EQ(gentle, l.gentle);
    }

    // Rolled by phi about the forward axis with no acceleration, the lean
    // is 0.5 - 2 phi / pi.
    for (float phi : {0.0f, 0.3f, -0.5f})
    {
        body.orientation = Matrix3f(Vector3f::UNIT_Z, phi);
        body.inverseOrientation = body.orientation.Transpose();
        c.acceleration = Vector3f::ZERO;
        c.slopeAngle = Math::HALF_PI;
        c.onGround = true;
        c.UpdatePose();
        EXPECT_NEAR(c.lean, 0.5f - 2.0f * phi / Math::PI, 1e-5f) << phi;
    }
}

// Pushing off, running out and the finish gesture draw nothing from the
// generator either.
TEST(SkierRunOut, TheRunOutDrawsNoNoise)
{
    SkierRig rig;
    rig.PlaceAt(0.0f, -15.0f, Vector3f(0.0f, 0.0f, 6.0f));
    rig.Step(3);
    SkierController& c = *rig.controller;
    c.Finish(nullptr, 0);
    RandomGenerator before = c.GetRandom();
    rig.Step(200);
    EXPECT_EQ(c.GetState(), ControllerState::FinishGesture);
    RandomGenerator after = c.GetRandom();
    EXPECT_EQ(before.NextUInt32(), after.NextUInt32());
}

} // namespace

namespace
{

// Before the start the rig is made to stand exactly as the animated model:
// every attached part (the skis too, after the binding placed them) sits on
// its joint's target, and the bones follow the bodies.
TEST(SkierPose, ApplyPoseStandsTheRigInTheAnimatedPose)
{
    SkierRig rig;
    SkierController& c = *rig.controller;
    c.StartStartAnimation(0.01);
    rig.skeleton.Pose(0.5);
    const Vector3f kneeBefore = rig.Part(RightShin)->body->position;
    c.ApplyPose();
    EXPECT_GT((rig.Part(RightShin)->body->position - kneeBefore).Length(), 0.01f);

    auto worldPoint = [](const RigidBody& body, const Vector3f& local)
    { return body.position + body.orientation * local; };
    for (int i = 0; i < rig.ragdoll->GetLinkCount(); ++i)
    {
        const BallJoint& joint = *rig.ragdoll->GetLink(i)->skiingJoint;
        const Vector3f gap =
            worldPoint(*joint.bodyB, joint.anchorB) - worldPoint(*joint.bodyA, joint.anchorA);
        EXPECT_LT(gap.Length(), 1e-4f) << i;
    }
    // The bones follow the bodies: the pelvis bone sits on its body.
    const RagdollPart& pelvis = *rig.Part(Pelvis);
    const Vector3f bone = rig.skeleton["bkn_c"]->local.GetTranslate();
    EXPECT_LT((bone - worldPoint(*pelvis.body, pelvis.bodyOffset)).Length(), 1e-5f);
}

} // namespace

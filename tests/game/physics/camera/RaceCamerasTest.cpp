/*
 * Drives the race's camera rigs through scripted times and checks the frames they produce. The
 * blending controller is tested on a bare camera, where a transition is set and then sampled, and
 * again through the chase rig, which passes its shake settings to it. Chase tests set the body's
 * momentum or the rig's previous frame first, then call Update with absolute times and read the
 * new position, target, angle and roll. The start and free cameras build their own camera and are
 * read through GetCamera. Most expected values are worked out by hand from the inputs, so a
 * changed constant in a rig shows up here.
 */
#include "game/physics/PhysicsTestSupport.h"

#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/object/Object.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/camera/CameraPhysicsControllerP2.h"
#include "game/physics/camera/ChaseCamera.h"
#include "game/physics/camera/FreeCamera.h"
#include "game/physics/camera/StartCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace Fm3;
using namespace PhysicsTesting;

namespace
{

// Catches NaN and infinity, which a division by a zero time step or by a vanishing length would
// leave in a component.
bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Compares axis by axis, so a failure names the component that is off. It does not stop the
// calling test.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Two control points at degree 1 give a straight line, so positions on the rail can be worked out
// by hand.
Pointer<SegmentedCurvef> Rail(const Vector3f& from, const Vector3f& to)
{
    const Vector3f points[2] = {from, to};
    Pointer<SegmentedCurvef> curve(new SegmentedCurvef);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a failed
    // build the curve is still returned.
    EXPECT_TRUE(curve->Build(BSplineCurvef(2, points, 1, false, true), 1.0f));
    return curve;
}

// A skier body at the origin with a chase rig on a perspective camera.
class ChaseCameraTest : public ::testing::Test
{
protected:
    // Members are initialised in the order they are declared, so the shape exists before the body
    // that uses it. The rig comes last because it takes the camera, the world and the body.
    ChaseCameraTest()
        : shape(0.3f, 0.9f, 0.3f), world(Dt, 0.0f, GravityY, 0.0f),
          body(MakeBody(shape, 70.0f, Vector3f(0.0f, 1.0f, 0.0f))), camera(new PerspectiveCamera)
    {
        rig = ChaseCamera::Create(camera, world, body.get(), body.get(), nullptr, 0.75f, 0.5f, 800.0f);
    }
    // The rig leaves the world's listener list before it is deleted, otherwise the list would keep
    // a pointer to freed memory. The world is still alive here, as members are destroyed after
    // this body has run.
    ~ChaseCameraTest() override
    {
        world.GetStepListeners().Erase(rig);
        delete rig;
    }

    // Speed is set through momentum, mass times velocity, along +z. For example 72 km/h is 20 m/s,
    // which gives a 70 kg body a momentum of 1400.
    void SetSpeed(float kmh) { body->momentum = Vector3f(0.0f, 0.0f, kmh / 3.6f * body->mass); }

    TestBoxShape shape;
    PhysicsWorld world;
    std::unique_ptr<RigidBody> body;
    Pointer<PerspectiveCamera> camera;
    // Owned by the fixture and deleted in its destructor, unlike the camera, which is held by a
    // counted pointer.
    ChaseCamera* rig = nullptr;
};

} // namespace

TEST(CameraPhysicsControllerP2Test, IsRegisteredAsAController)
{
    EXPECT_STREQ(CameraPhysicsControllerP2::ClassType().GetName(), "CameraPhysicsControllerP2");
    ASSERT_NE(CameraPhysicsControllerP2::ClassType().GetBase(), nullptr);
    EXPECT_STREQ(CameraPhysicsControllerP2::ClassType().GetBase()->GetName(), "Fm3.Controller");
    CameraPhysicsControllerP2::InitializeFactory();
    const FactoryFunction* factory = Object::GetFactoryRegistry()->Find(String("CameraPhysicsControllerP2"));
    ASSERT_NE(factory, nullptr);
    // The counted pointer takes the raw object from the factory, so it is released when the test
    // ends, also after a failed ASSERT.
    Pointer<Object> made((*factory)());
    ASSERT_NE(made.Get(), nullptr);
    EXPECT_TRUE(made->IsKindOf(CameraPhysicsControllerP2::ClassType()));
}

// One shake impulse per interval: the value is zero in every update between.
TEST(CameraPhysicsControllerP2Test, ShakesOnlyWhenAnImpulseFallsDue)
{
    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    Pointer<CameraPhysicsControllerP2> controller(new CameraPhysicsControllerP2(0.75f, 1.0f, 100.0f));
    camera->AttachController(controller);
    controller->mShakeAmplitude = 2.0f;
    controller->mShakeInterval = 0.05f;
    controller->mDuration = 0.01;

    double lastImpulse = 0.0;
    int impulses = 0;
    for (int frame = 1; frame <= 40; ++frame)
    {
        const double time = 0.013 * frame;
        ASSERT_TRUE(controller->Update(time));
        // The interval member holds the float 0.05, so the test widens that same float. The double
        // 0.05 is a slightly different limit.
        const bool due = time - lastImpulse >= static_cast<double>(0.05f);
        if (due)
        {
            lastImpulse = time;
            ++impulses;
            EXPECT_LE(std::fabs(controller->mShakeValue), 0.5f);
        }
        else
        {
            EXPECT_EQ(controller->mShakeValue, 0.0f) << "frame " << frame;
        }
        // The stored time is that of the update that fired, not a multiple of the interval: the
        // first impulse is at 0.052, not 0.05. Both sides are the same double, so they can be
        // compared exactly.
        EXPECT_EQ(controller->mLastShakeTime, lastImpulse);
    }
    // Four frames of 0.013 make 0.052, the first sum to reach 0.05, so impulses fall on frames 4,
    // 8 and so on to 40. That is ten, and the bound leaves room for one less.
    EXPECT_GE(impulses, 9);
    // The same time again is no update at all.
    EXPECT_FALSE(controller->Update(0.013 * 40));
    camera->DetachController(controller);
}

// The frame halfway through the transition, with the frustum from the angle
// of view and the aspect.
TEST(CameraPhysicsControllerP2Test, BlendsPositionAndAngleOfView)
{
    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    Pointer<CameraPhysicsControllerP2> controller(new CameraPhysicsControllerP2(0.75f, 2.0f, 300.0f));
    camera->AttachController(controller);
    // The transition starts at 1.0 and lasts 0.5, so time 1.25 is its middle. There the angle
    // between 80° and 100° is 90° and the position is half of (4, 2, 0).
    CameraPhysicsControllerP2::SetTransition(*controller, Quaternionf(), 80.0f, 100.0f, 1.0, 0.5, Quaternionf(),
                                             Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 2.0f, 0.0f));
    ASSERT_TRUE(controller->Update(1.25));
    ExpectNear(camera->GetLocation(), Vector3f(2.0f, 1.0f, 0.0f));
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    EXPECT_NEAR(rMax, 2.0f, 1e-5f); // tan(45°) x near
    EXPECT_NEAR(rMin, -2.0f, 1e-5f);
    // The height is the width times the aspect: 2.0 x 0.75 = 1.5.
    EXPECT_NEAR(uMax, 1.5f, 1e-5f);
    EXPECT_EQ(dMin, 2.0f);
    EXPECT_EQ(dMax, 300.0f);
    // Past the end the end frame stays.
    ASSERT_TRUE(controller->Update(3.0));
    ExpectNear(camera->GetLocation(), Vector3f(4.0f, 2.0f, 0.0f));
    camera->DetachController(controller);
}

// The factor is 0 up to 20 km/h and 1 from 120 km/h. At 70, midway between them, it is 0.7071 and
// not 0.5, so the rise is not linear. The argument scales the result: 0.03 gives 0.0212 there.
TEST_F(ChaseCameraTest, SpeedFactorRisesWithSpeed)
{
    const struct
    {
        float kmh;
        float factor;
    } cases[] = {{0.0f, 0.0f}, {10.0f, 0.0f}, {20.0f, 0.0f}, {70.0f, 0.70710678f}, {120.0f, 1.0f}, {200.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SetSpeed(c.kmh);
        EXPECT_NEAR(rig->SpeedFactor(1.0f), c.factor, 1e-5f) << c.kmh << " km/h";
        EXPECT_NEAR(rig->SpeedFactor(0.03f), 0.03f * c.factor, 1e-6f) << c.kmh << " km/h";
    }
}

// The resting look vector has length 2.1 and points forwards and slightly down, about (0, -0.78,
// 1.95). Each step of 0.01 s closes 1/21 of the gap between the current look vector and that one.
TEST_F(ChaseCameraTest, AtRestConvergesBehindTheSkier)
{
    Vector3f offset(0.0f, -0.4f, 1.0f);
    offset.Normalize();
    offset = 2.1f * offset;
    // A look vector far from the resting one.
    rig->mOldTarget = Vector3f(0.0f, 1.8f, 0.0f);
    rig->mOldPosition = Vector3f(3.0f, 1.8f, 0.0f);
    Vector3f look = rig->mOldTarget - rig->mOldPosition;
    // The old look vector is (-3, 0, 0), so the gap starts at about 3.66.
    const float initial = (look - offset).Length();
    for (int step = 1; step <= 30; ++step)
    {
        rig->Update(step * 0.01);
        const Vector3f expected = look + (1.0f / 21.0f) * (offset - look);
        const Vector3f actual = rig->mNewTarget - rig->mNewPosition;
        ExpectNear(actual, expected, 1e-4f);
        ExpectNear(rig->mNewTarget, Vector3f(0.0f, 1.8f, 0.0f));
        EXPECT_EQ(rig->mNewFov, 90.0f);
        // Carries on from the rig's own result, so rounding does not add up in the check of a
        // single step. The check after the loop covers the accumulated error.
        look = actual;
    }
    // After 30 steps the gap has shrunk by (20/21)^30, about 0.231, which leaves roughly 0.85 of
    // the initial 3.66.
    EXPECT_NEAR((look - offset).Length(), initial * std::pow(20.0f / 21.0f, 30.0f), 1e-3f);
}

// Here the old frame is left as the rig was created, and the first update lands on the resting
// offset at once instead of easing towards it.
TEST_F(ChaseCameraTest, FirstStepStandsAtTheRestingOffsetAndSameTimeIsHarmless)
{
    rig->Update(0.01);
    Vector3f offset(0.0f, -0.4f, 1.0f);
    offset.Normalize();
    ExpectNear(rig->mNewTarget - rig->mNewPosition, 2.1f * offset);
    // Updated twice at one time: dt 0.
    rig->Update(0.01);
    // A speed or rate taken over a step of zero length would turn these values into NaN.
    EXPECT_TRUE(Finite(rig->mNewPosition));
    EXPECT_TRUE(Finite(rig->mNewTarget));
    EXPECT_EQ(rig->mOldPosition.x, rig->mNewPosition.x);
    EXPECT_EQ(rig->mLastTime, 0.01);
}

// At 70 km/h the factor is 0.7071. It is the amplitude itself, and it shortens the interval from
// 0.05 to about 0.0288, so faster means stronger and more frequent shaking.
TEST_F(ChaseCameraTest, ShakeFollowsSpeedOnlyWhileEnabled)
{
    SetSpeed(70.0f);
    rig->mShakeEnabled = true;
    rig->Update(0.01);
    EXPECT_NEAR(rig->GetController()->mShakeAmplitude, 0.70710678f, 1e-5f);
    EXPECT_NEAR(rig->GetController()->mShakeInterval, 0.05f - 0.03f * 0.70710678f, 1e-6f);
    rig->mShakeEnabled = false;
    rig->Update(0.02);
    // Switching the shake off must write a zero amplitude to the controller, which would otherwise
    // go on shaking with the last one.
    EXPECT_EQ(rig->GetController()->mShakeAmplitude, 0.0f);
}

TEST_F(ChaseCameraTest, HeadViewLooksAlongTheBody)
{
    Pointer<Node> head(new Node);
    // The rig places the view from the node's world transform, so the test writes that transform
    // directly.
    head->world.SetTranslate(Vector3f(0.0f, 1.6f, 0.0f));
    rig->mpHeadNode = head;
    rig->mHeadView = true;
    rig->mShakeEnabled = true;
    SetSpeed(120.0f);
    rig->Update(0.01);
    // a = head + 0.5 up - 0.3 up = (0, 1.8, 0); e = (0, 0.8, 0).
    ExpectNear(rig->mNewPosition, Vector3f(0.0f, 1.8f, 0.1f));
    // The eye sits 0.1 ahead of the head point and the target one unit further along the body's
    // +z, hence 0.1 and 1.1.
    ExpectNear(rig->mNewTarget, Vector3f(0.0f, 1.8f, 1.1f));
    EXPECT_EQ(rig->mNewFov, 85.0f);
    EXPECT_NEAR(rig->mNewRoll, 0.0f, 1e-6f);
    // The speed factor is 1 at 120 km/h, so 2.0 is the full amplitude in this view.
    EXPECT_NEAR(rig->GetController()->mShakeAmplitude, 2.0f, 1e-5f);

    // A head below the body: the offset is not scaled and stays finite.
    head->world.SetTranslate(Vector3f(0.0f, -1.0f, 0.0f));
    rig->Update(0.02);
    // The head at -1 is raised by the same 0.5 - 0.3 = 0.2, giving -0.8, and the 0.1 forward shift
    // is kept.
    ExpectNear(rig->mNewPosition, Vector3f(0.0f, -0.8f, 0.1f));
    EXPECT_TRUE(Finite(rig->mNewPosition));
    EXPECT_TRUE(std::isfinite(rig->mNewRoll));
    rig->mpHeadNode = nullptr;
}

TEST(StartCameraTest, FliesAlongTheRailToItsEnd)
{
    Pointer<SegmentedCurvef> rail = Rail(Vector3f(0.0f, 10.0f, 0.0f), Vector3f(0.0f, 10.0f, 30.0f));
    StartCamera start(Vector3f(0.0f, 0.0f, 40.0f), rail, 3.0f, 1.0f, 400.0f);
    // The first update starts the clock, whatever its time: 5.0 is the start of the 3 s flight,
    // 6.5 its middle, and 8.5 lies past the end at 8.0.
    start.Update(5.0);
    ExpectNear(start.GetCamera()->GetLocation(), rail->GetPosition(rail->GetDistance(0.0f)));
    EXPECT_FALSE(start.mFinished);
    start.Update(6.5);
    // Half the time is turned into a distance by the curve's own mapping, so the test does not
    // depend on how the curve measures length.
    ExpectNear(start.GetCamera()->GetLocation(), rail->GetPosition(rail->GetDistance(0.5f)));
    EXPECT_FALSE(start.mFinished);
    // Looking at the target.
    Vector3f toTarget = Vector3f(0.0f, 0.0f, 40.0f) - start.GetCamera()->GetLocation();
    toTarget.Normalize();
    ExpectNear(start.GetCamera()->GetDirection(), toTarget);
    start.Update(8.5);
    EXPECT_TRUE(start.mFinished);
    ExpectNear(start.GetCamera()->GetLocation(), Vector3f(0.0f, 10.0f, 30.0f), 1e-3f);
    // Long after the end the camera must stay at the last point and not run on past the rail.
    start.Update(20.0);
    ExpectNear(start.GetCamera()->GetLocation(), Vector3f(0.0f, 10.0f, 30.0f), 1e-3f);
}

// A null rail is allowed: the camera stays at the origin and turns to the target on +z, and the
// flight still finishes once its 3 s are over.
TEST(StartCameraTest, WithoutARailOnlyTurnsToTheTarget)
{
    StartCamera start(Vector3f(0.0f, 0.0f, 10.0f), nullptr, 3.0f, 1.0f, 400.0f);
    start.Update(0.0);
    start.Update(4.0);
    EXPECT_TRUE(start.mFinished);
    ExpectNear(start.GetCamera()->GetLocation(), Vector3f::ZERO);
    ExpectNear(start.GetCamera()->GetDirection(), Vector3f(0.0f, 0.0f, 1.0f));
    float rMin, rMax, uMin, uMax, dMin, dMax;
    start.GetCamera()->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    EXPECT_EQ(rMax, 0.55f);
    // Height follows from width and aspect: 0.55 x 0.75 = 0.4125.
    EXPECT_EQ(uMax, 0.4125f);
    EXPECT_EQ(dMax, 400.0f);
}

namespace
{

// A free camera fed with scripted mouse input instead of the system's.
class ScriptedFreeCamera : public FreeCamera
{
public:
    ScriptedFreeCamera() : FreeCamera(nullptr, 1.0f, 1000.0f) {}

    // Hands over the same fields at each read, so a movement left in dx counts again on every
    // update until the test clears it.
    void ReadInput() override { TakeInput(buttons, dx, dy); }

    bool buttons[3] = {false, false, false};
    float dx = 0.0f;
    float dy = 0.0f;
};

// The tolerance applies to each matrix element, so a turn far smaller than those tested here still
// counts as a difference.
bool SameFrame(const Matrix3f& a, const Matrix3f& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(a(i, j) - b(i, j)) > 1e-6f)
                return false;
    return true;
}

} // namespace

TEST(FreeCameraTest, TurnsThePreviewWhileButtonZeroIsHeldAndAppliesOnRelease)
{
    ScriptedFreeCamera free;
    const Matrix3f start = free.mFrame;
    const Vector3f startDirection = free.GetCamera()->GetDirection();
    // Looking down at 45° along +z from 20 m.
    ExpectNear(startDirection, Vector3f(0.0f, -std::sqrt(0.5f), std::sqrt(0.5f)));

    free.buttons[0] = true;
    free.Update(0.01); // the button is seen; no movement counted yet
    free.dx = 0.2f;
    free.Update(0.01);
    free.Update(0.01);
    EXPECT_NEAR(free.mPendingYaw, 0.4f, 1e-6f);
    EXPECT_TRUE(SameFrame(free.mFrame, start));
    // The preview is turned about the vertical.
    const Vector3f preview = free.GetCamera()->GetDirection();
    // Turning by 0.4 rad moves the sideways part to about 0.7071 x sin(0.4) = 0.275. The absolute
    // value accepts either sense of rotation.
    EXPECT_GT(std::fabs(preview.x - startDirection.x), 0.1f);
    EXPECT_NEAR(preview.y, startDirection.y, 1e-5f);

    // Held button 1 freezes the pending values.
    free.buttons[0] = false;
    free.buttons[1] = true;
    free.Update(0.01); // button 0 was down at the last read: one more turn
    EXPECT_NEAR(free.mPendingYaw, 0.6f, 1e-6f);
    free.Update(0.01);
    free.Update(0.01);
    EXPECT_NEAR(free.mPendingYaw, 0.6f, 1e-6f);
    EXPECT_TRUE(SameFrame(free.mFrame, start));

    // Released: the first read without a held button applies the turn.
    free.buttons[1] = false;
    // With dx cleared, the reads below cannot add to the pending 0.6.
    free.dx = 0.0f;
    free.Update(0.01);
    // Button 1 was still down at the previous read, so this update applies nothing and the turn
    // comes one update later.
    EXPECT_TRUE(SameFrame(free.mFrame, start));
    free.Update(0.01);
    EXPECT_EQ(free.mPendingYaw, 0.0f);
    // The turn is multiplied from the left, so it is about the world's vertical and not the
    // camera's own tilted axis.
    EXPECT_TRUE(SameFrame(free.mFrame, Matrix3f(Vector3f::UNIT_Y, 0.6f) * start));
    // Without an avatar it orbits a point moving down the track.
    const Vector3f centre(0.0f, 0.0f, static_cast<float>(-1.5 * free.mClock));
    // Going 20 m from the camera along its view must reach the centre. The centre is computed from
    // the camera's own clock, so the number of updates above can change freely.
    ExpectNear(free.GetCamera()->GetLocation() + 20.0f * free.GetCamera()->GetDirection(), centre, 1e-3f);
}

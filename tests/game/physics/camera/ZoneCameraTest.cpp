/*
 * Checks how the replay rig picks a zone around the skier and how it moves, aims and zooms the
 * camera there. A test fills the zone list, calls MakeRig, then places the body and calls Update
 * with rising times, or calls SelectZone and EnterZone directly. Zones with rails turn the skier's
 * progress along the guide curve into a place on the camera curve. Zones without them stay at
 * their placement. Expected positions, speeds and angles are worked out from the zone's settings
 * and the 0.01 s step.
 */
#include "game/physics/PhysicsTestSupport.h"

#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/math/Maths.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/camera/ReplayCamera.h"
#include "game/physics/camera/ZoneCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Fm3;
using namespace PhysicsTesting;

namespace
{

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The rail is a straight line between the two points, so a share of its length is the same share
// of the way between them.
Pointer<SegmentedCurvef> Rail(const Vector3f& from, const Vector3f& to)
{
    const Vector3f points[2] = {from, to};
    Pointer<SegmentedCurvef> curve(new SegmentedCurvef);
    EXPECT_TRUE(curve->Build(BSplineCurvef(2, points, 1, false, true), 1.0f));
    return curve;
}

// A zone whose box is a cube of half-size `extent` round `center`.
Pointer<ReplayCamera> Zone(const Vector3f& center, float extent, int priority, int kinds = 1)
{
    Pointer<ReplayCamera> zone(new ReplayCamera);
    zone->activationBox.center = center;
    for (float& e : zone->activationBox.extent)
        e = extent;
    zone->priority = priority;
    // The kinds are bits matched against the rig's zone mask: a zone with kind 2 is ignored at
    // mask 1 but qualifies at mask 2 or 3.
    zone->tag = kinds;
    return zone;
}

// A skier body and a zone rig over the zones the test adds.
class ZoneCameraTest : public ::testing::Test
{
protected:
    // No rig is made here, because each test first fills the zone list and then calls MakeRig.
    ZoneCameraTest()
        : shape(0.3f, 0.9f, 0.3f), world(Dt, 0.0f, GravityY, 0.0f),
          body(MakeBody(shape, 70.0f, Vector3f(0.0f, 0.0f, 0.0f))), camera(new PerspectiveCamera)
    {
    }
    // The rig may still be null if a test ends before MakeRig. Otherwise it must leave the
    // listener list before it is deleted, so that the world keeps no stale pointer.
    ~ZoneCameraTest() override
    {
        if (rig)
            world.GetStepListeners().Erase(rig);
        delete rig;
    }

    // Overwrites the rig pointer without freeing it, so a test that calls this twice must erase
    // and delete the old rig first. Mask 1 admits the default kind of zone.
    void MakeRig()
    {
        rig = ZoneCamera::Create(camera, world, body.get(), zones, 0.75f, 1.0f, 500.0f);
        rig->mZoneMask = 1;
    }

    TestBoxShape shape;
    PhysicsWorld world;
    std::unique_ptr<RigidBody> body;
    Pointer<PerspectiveCamera> camera;
    // Starts empty, so the first zone a test appends has index 0.
    Array<Pointer<ReplayCamera>> zones{1, 1};
    ZoneCamera* rig = nullptr;
};

} // namespace

TEST_F(ZoneCameraTest, ChoosesByPriorityKindAndIndex)
{
    zones.Append(Zone(Vector3f(0.0f, 0.0f, 0.0f), 10.0f, 3)); // 0
    zones.Append(Zone(Vector3f(0.0f, 0.0f, 0.0f), 10.0f, 3)); // 1: equal, higher index
    zones.Append(Zone(Vector3f(0.0f, 0.0f, 0.0f), 10.0f, 9, 2)); // 2: crash zones only
    zones.Append(Zone(Vector3f(100.0f, 0.0f, 0.0f), 5.0f, 1)); // 3: elsewhere
    MakeRig();
    EXPECT_EQ(world.GetStepListeners().Contains(rig), true);
    // -1 means that no zone has been entered yet.
    EXPECT_EQ(rig->mZone, -1);

    // Zone 2 has the highest priority but its kind is not in mask 1. Zones 0 and 1 tie at priority
    // 3, and the later one wins.
    EXPECT_EQ(rig->SelectZone(Vector3f::ZERO), 1);
    // Even against the current zone the higher index wins among equals.
    rig->EnterZone(0);
    EXPECT_EQ(rig->SelectZone(Vector3f::ZERO), 1);
    // After a crash only the crash kind qualifies.
    rig->mZoneMask = 2;
    EXPECT_EQ(rig->SelectZone(Vector3f::ZERO), 2);
    rig->mZoneMask = 3;
    // With both kinds admitted priority decides again, and 9 beats 3.
    EXPECT_EQ(rig->SelectZone(Vector3f::ZERO), 2);
    // Leaving every box keeps the zone.
    rig->mZoneMask = 1;
    // At x = 50 the point is outside the boxes that end at 10 and the one that starts at 95, so
    // the current zone is the answer. It is still 0, because SelectZone only reports a choice and
    // does not enter it.
    EXPECT_EQ(rig->SelectZone(Vector3f(50.0f, 0.0f, 0.0f)), 0);
    // Priority counts only among zones that contain the point, so priority 1 is enough here.
    EXPECT_EQ(rig->SelectZone(Vector3f(100.0f, 0.0f, 0.0f)), 3);
    // No zone qualifies at mask 0.
    rig->mZoneMask = 0;
    EXPECT_EQ(rig->SelectZone(Vector3f::ZERO), 0);
}

TEST_F(ZoneCameraTest, ZoneWithoutRailsSitsAtItsPlacementAndLooksAlongItsAxis)
{
    Pointer<ReplayCamera> zone = Zone(Vector3f::ZERO, 50.0f, 1);
    // The last column of the placement is the camera's position. The view runs along the local -z
    // axis, which puts the target one unit away at z = -8.
    zone->placement(0, 3) = 5.0f;
    zone->placement(1, 3) = 2.0f;
    zone->placement(2, 3) = -7.0f;
    zone->roll = 0.25f;
    zone->startFieldOfView = 60.0f;
    // With no zoom the goal is the fixed angle of 70°, not one derived from the skier's distance.
    zone->zoomFactor = 0.0f;
    zone->fieldOfView = 70.0f;
    zone->maxFieldOfViewSpeed = 100.0f;
    zones.Append(zone);
    MakeRig();
    rig->Update(0.01);
    EXPECT_EQ(rig->mZone, 0);
    ExpectNear(rig->mNewPosition, Vector3f(5.0f, 2.0f, -7.0f));
    ExpectNear(rig->mNewTarget, Vector3f(5.0f, 2.0f, -8.0f));
    EXPECT_EQ(rig->mNewRoll, 0.25f);
    // 60° towards 70° at 100°/s: one degree per step.
    EXPECT_NEAR(rig->mNewFov, 61.0f, 1e-4f);
    // Without a rail the camera does not travel, so its velocity stays zero.
    ExpectNear(rig->mCameraVelocity, Vector3f::ZERO);
    // The skier walks out of every box: the zone stays.
    body->position = Vector3f(500.0f, 0.0f, 0.0f);
    rig->Update(0.02);
    EXPECT_EQ(rig->mZone, 0);
    // Twice at one time: dt 0, nothing moves and the angle holds.
    const float fov = rig->mNewFov;
    rig->Update(0.02);
    EXPECT_EQ(rig->mNewFov, fov);
    EXPECT_TRUE(std::isfinite(rig->mNewPosition.x));
}

// The guide is 100 long and the camera rail 50, so progress carries over as a share of the length:
// the skier at z = 40 puts the camera at 0.4 x 50 = 20, and at z = 60 at 30.
TEST_F(ZoneCameraTest, EnteringIsACutAndUnlimitedRailReachesTheGoalInOneStep)
{
    Pointer<ReplayCamera> zone = Zone(Vector3f::ZERO, 200.0f, 1);
    zone->SetGuideCurve(Rail(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 100.0f)));
    zone->SetCameraCurve(Rail(Vector3f(20.0f, 0.0f, 0.0f), Vector3f(20.0f, 0.0f, 50.0f)));
    zone->lookMode = ReplayCamera::LookAtObject;
    // Zero means no limit, so the camera reaches its goal within a single step.
    zone->maxAcceleration = 0.0f;
    zone->brakeDeceleration = 5.0f; // needs a positive maximum to apply
    zones.Append(zone);
    body->position = Vector3f(0.0f, 0.0f, 40.0f);
    MakeRig();
    rig->EnterZone(0);
    // Cut: the old frame is the new one.
    ExpectNear(rig->mOldPosition, rig->mNewPosition);
    ExpectNear(rig->mNewPosition, Vector3f(20.0f, 0.0f, 20.0f), 1e-3f);
    ExpectNear(rig->mNewTarget, Vector3f(0.0f, 0.0f, 40.0f));

    body->position = Vector3f(0.0f, 0.0f, 60.0f);
    rig->Update(0.01);
    ExpectNear(rig->mNewPosition, Vector3f(20.0f, 0.0f, 30.0f), 1e-2f);
    // Progress is measured along the guide, hence 60, while the camera itself stands at 30 on its
    // shorter rail.
    EXPECT_NEAR(rig->mProgress, 60.0f, 0.05f);
    // Progress never goes back.
    body->position = Vector3f(0.0f, 0.0f, 10.0f);
    rig->Update(0.02);
    EXPECT_NEAR(rig->mProgress, 60.0f, 0.05f);
    ExpectNear(rig->mNewPosition, Vector3f(20.0f, 0.0f, 30.0f), 1e-2f);
}

TEST_F(ZoneCameraTest, LimitedAccelerationMovesSlowly)
{
    Pointer<ReplayCamera> zone = Zone(Vector3f::ZERO, 200.0f, 1);
    zone->SetGuideCurve(Rail(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 100.0f)));
    zone->SetCameraCurve(Rail(Vector3f(20.0f, 0.0f, 0.0f), Vector3f(20.0f, 0.0f, 100.0f)));
    zone->maxAcceleration = 10.0f;
    zones.Append(zone);
    MakeRig();
    // Enters the zone with the skier at the start of the guide, so the camera begins at distance 0
    // and at rest before the goal jumps to 50.
    rig->Update(0.01);
    body->position = Vector3f(0.0f, 0.0f, 50.0f);
    rig->Update(0.02);
    // v = 0.01 x 10, s = 0.01 x v.
    EXPECT_NEAR(rig->mRailSpeed, 0.1f, 1e-5f);
    EXPECT_NEAR(rig->mRailDistance, 0.001f, 1e-5f);
    // The velocity points along the rail with the rail speed as its length.
    ExpectNear(rig->mCameraVelocity, Vector3f(0.0f, 0.0f, 0.1f), 1e-4f);
}

// The goal angle is atan(2 / (distance / 100)): at 20 m that is atan(10) = 84.29°, at 200 m
// atan(1) = 45°.
TEST_F(ZoneCameraTest, ZoomsWithTheSkiersDistance)
{
    const struct
    {
        float distance;
        float fov;
    } cases[] = {{20.0f, 84.2894f}, {200.0f, 45.0f}};
    for (const auto& c : cases)
    {
        // The old zone has to go, or it would stay in the list at index 0 beside the new one.
        zones.RemoveAll();
        Pointer<ReplayCamera> zone = Zone(Vector3f::ZERO, 500.0f, 1);
        zone->zoomFactor = 1.0f;
        zone->startFieldOfView = c.fov;
        zone->maxFieldOfViewSpeed = 1.0f;
        zones.Append(zone);
        // The second pass still holds the rig of the first, which has to be unregistered and
        // deleted before MakeRig overwrites the pointer.
        if (rig)
        {
            world.GetStepListeners().Erase(rig);
            delete rig;
        }
        body->position = Vector3f(0.0f, 0.0f, c.distance);
        MakeRig();
        rig->Update(0.01);
        // The goal is where the zone starts: no change is needed.
        EXPECT_NEAR(rig->mNewFov, c.fov, 1e-3f) << c.distance << " m";
        const float goal = std::atan(2.0f / (c.distance / 100.0f)) * Math::RAD_TO_DEG;
        EXPECT_NEAR(goal, c.fov, 1e-3f);
    }
}

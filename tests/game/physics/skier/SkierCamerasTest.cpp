/*
 * Runs a demo skier through a SkierWorld and checks which camera it hands out and how that camera
 * is set up. The order of calls is what drives the choice: Update moves the start rig along,
 * StartPhysics switches to the chase camera and Crash to the secondary one. The start gate view is
 * recomputed here from the track curve and the terrain height, so the expected pose does not come
 * from the class under test. Further cases cover a missing start zone, a system without a window
 * and a skier that was never set up.
 */
#include "game/physics/skier/SkierTestSupport.h"

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/math/Maths.h"
#include "engine/scene/camera/Camera.h"
#include "game/physics/camera/CameraPhysicsControllerP2.h"
#include "game/physics/camera/ChaseCamera.h"
#include "game/physics/camera/StartCamera.h"
#include "game/physics/camera/ZoneCamera.h"
#include "game/physics/controller/SkierController.h"
#include "game/physics/skier/SkierCameras.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Fm3;
using namespace SkierTesting;

namespace
{

// GetFrustum fills all six values through references, so v needs no initial value. One infinite or
// NaN entry, such as a division by a zero width would leave, fails the whole frustum.
bool FiniteFrustum(const Camera& camera)
{
    float v[6];
    camera.GetFrustum(v[0], v[1], v[2], v[3], v[4], v[5]);
    for (float x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

} // namespace

TEST(SkierCamerasTest, CameraModeSwitchesTheHeadView)
{
    SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    ASSERT_NE(skier->GetCameras(), nullptr);
    // Only -5 and 1 of these modes turn the head view on; 2 and 7 count as off although they are
    // not zero. The order matters: 2 and 0 each follow a mode that set the flag, so they show that
    // it is cleared again.
    const struct
    {
        int mode;
        int answer;
        bool headView;
    } cases[] = {{-5, 1, true}, {2, 0, false}, {1, 1, true}, {0, 0, false}, {7, 0, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(skier->SetCameraMode(c.mode), c.answer) << c.mode;
        EXPECT_EQ(skier->GetCameras()->GetChaseRig()->mHeadView, c.headView) << c.mode;
        // The mode read back is reduced to 0 or 1: after -5 it is 1, after 7 it is 0.
        EXPECT_EQ(skier->GetCameraMode(), c.headView ? 1 : 0) << c.mode;
    }
    skier->SetViewDistance(321.0f);
    // One call has to reach both rigs, because either of their cameras may be the one drawn.
    EXPECT_EQ(skier->GetCameras()->GetChaseRig()->GetController()->mFar, 321.0f);
    EXPECT_EQ(skier->GetCameras()->GetZoneRig()->GetController()->mFar, 321.0f);
    EXPECT_NE(skier->GetFreeCamera(), nullptr);
}

TEST(SkierCamerasTest, HandsTheRaceModeTheRightCameraAtEachMoment)
{
    SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    SkierCameras& cameras = *skier->GetCameras();
    skier->Update(10.0);
    EXPECT_EQ(skier->GetCamera(), cameras.GetStartRig()->GetCamera());
    // Once the start rig has finished, but before the physics starts, the skier shows the fixed
    // start position camera.
    skier->Update(13.5);
    EXPECT_TRUE(cameras.GetStartRig()->mFinished);
    EXPECT_EQ(skier->GetCamera(), cameras.GetStartPositionCamera());
    skier->StartPhysics();
    EXPECT_EQ(skier->GetCamera(), cameras.GetChaseCamera());
    EXPECT_EQ(cameras.GetZoneRig()->mZoneMask, 1);
    skier->Crash();
    EXPECT_EQ(cameras.GetZoneRig()->mZoneMask, 2);
    // The camera choice below rests on this state, so the test stops here if the crash did not
    // lead to a fall.
    ASSERT_EQ(skier->GetController()->GetState(), ControllerState::Fallen);
    EXPECT_EQ(skier->GetCamera(), skier->GetSecondaryCamera());
}

TEST(SkierCamerasTest, StartGateViewOfAKnownTrack)
{
    SkierWorld w;
    w.race.sceneName = "scene/tra/tra";
    std::unique_ptr<Skier> skier = w.NewRun();
    const Camera& camera = *skier->GetCameras()->GetStartPositionCamera();
    float v[6];
    camera.GetFrustum(v[0], v[1], v[2], v[3], v[4], v[5]);
    // The height follows from the width by the aspect that applies without a window: 0.55 * 0.75 =
    // 0.4125.
    EXPECT_EQ(v[0], -0.55f);
    EXPECT_EQ(v[1], 0.55f);
    EXPECT_EQ(v[2], -0.4125f);
    EXPECT_EQ(v[3], 0.4125f);
    EXPECT_EQ(v[4], 1.0f);
    EXPECT_EQ(v[5], 200.0f);

    // The start point on the terrain and the level track direction there.
    const SegmentedCurvef& track = *w.race.trackCurve;
    Vector3f p = track.GetPosition(5.0f);
    Vector3f normal;
    int id = 0;
    // The curve supplies only x and z; the height is replaced by that of the terrain below the
    // point.
    p.y = w.race.terrain->HeightAt(p, normal, id, false);
    Vector3f t;
    ASSERT_TRUE(track.GetTangent(t, track.GetParameter(5.0f)));
    // Dropping y and normalising again leaves the pure heading, so the slope of the track does not
    // enter the angle measured below.
    t.y = 0.0f;
    t.Normalize();
    const Vector3f view = camera.GetDirection();
    // Looking back up the track, tilted by 9° about the side axis.
    const Vector3f level(-t.x, 0.0f, -t.z);
    EXPECT_NEAR(view.Dot(level), std::cos(9.0f * Math::PI / 180.0f), 1e-4f);
    // Not mirrored: right, up and view make the same frame as the chase
    // camera's (right x up = -view), or every triangle would face away.
    EXPECT_NEAR(camera.GetRight().Cross(camera.GetUp()).Dot(view), -1.0f, 1e-4f);
    EXPECT_GT(camera.GetUp().y, 0.9f);
    // The camera stands 3.95 behind the start point along its own tilted view, then 0.875 higher
    // along the world's y axis.
    const Vector3f expected = p - 3.95f * view + Vector3f(0.0f, 0.875f, 0.0f);
    EXPECT_NEAR(camera.GetLocation().x, expected.x, 1e-3f);
    EXPECT_NEAR(camera.GetLocation().y, expected.y, 1e-3f);
    EXPECT_NEAR(camera.GetLocation().z, expected.z, 1e-3f);
}

TEST(SkierCamerasTest, UnknownSceneStandsAtTheStartPointLookingBackUp)
{
    // The values start at 1 so that an output left unwritten shows up. In the second call only the
    // height can show this, since angle and distance are the same for both scenes.
    float angle = 1.0f, height = 1.0f, back = 1.0f;
    SkierCameras::StartViewConstants(String("scene/trd/trd"), angle, height, back);
    EXPECT_EQ(angle, -8.0f);
    EXPECT_EQ(height, 0.82f);
    EXPECT_EQ(back, 3.9f);
    // The demo edition's tracks are known too.
    SkierCameras::StartViewConstants(String("scene/ridge/ridge"), angle, height, back);
    EXPECT_EQ(angle, -8.0f);
    EXPECT_EQ(height, 1.0f);
    EXPECT_EQ(back, 3.9f);

    SkierWorld w;
    w.race.sceneName = "scene/other/other";
    std::unique_ptr<Skier> skier = w.NewRun();
    const Camera& camera = *skier->GetCameras()->GetStartPositionCamera();
    const SegmentedCurvef& track = *w.race.trackCurve;
    Vector3f p = track.GetPosition(5.0f);
    Vector3f normal;
    int id = 0;
    p.y = w.race.terrain->HeightAt(p, normal, id, false);
    // Without constants for the scene there is no offset: the camera sits on the terrain point
    // itself, and its view is exactly opposite to the level tangent, hence a dot product of -1.
    EXPECT_NEAR(camera.GetLocation().x, p.x, 1e-3f);
    EXPECT_NEAR(camera.GetLocation().y, p.y, 1e-3f);
    EXPECT_NEAR(camera.GetLocation().z, p.z, 1e-3f);
    Vector3f t;
    ASSERT_TRUE(track.GetTangent(t, track.GetParameter(5.0f)));
    t.y = 0.0f;
    t.Normalize();
    EXPECT_NEAR(camera.GetDirection().Dot(t), -1.0f, 1e-4f);
}

TEST(SkierCamerasTest, WithoutAStartZoneTheStartRigHasNoRail)
{
    SkierWorld w;
    ASSERT_GT(w.race.cameraZones.GetQuantity(), 0);
    // The zone borrows the track curve as its camera curve, which gives the rail a known address
    // to compare with.
    w.race.cameraZones[0]->SetCameraCurve(w.race.trackCurve);
    EXPECT_EQ(w.NewRun()->GetCameras()->GetStartRig()->mpRail, w.race.trackCurve.Get());
    // Only the name changes and the curve stays, so the lost rail shows that the start zone is
    // found by its name.
    w.race.cameraZones[0]->SetName("elsewhere");
    std::unique_ptr<Skier> skier = w.NewRun();
    StartCamera* start = skier->GetCameras()->GetStartRig();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->mpRail, nullptr);
    skier->Update(1.0);
    EXPECT_EQ(skier->GetCamera(), start->GetCamera());
}

// The tests' system has no window: the aspect falls back instead of
// dividing by a zero width.
TEST(SkierCamerasTest, HeadlessCamerasHaveFiniteFrustums)
{
    EXPECT_EQ(SkierCameras::WindowAspect(), 0.75f);
    SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    skier->StartPhysics();
    for (int i = 1; i <= 5; ++i)
    {
        const double t = w.race.raceClock + 0.01 * i;
        // The physics catches up with the frame time before the skier is updated, in the same
        // order for each of the five frames, 0.01 apart.
        while (skier->GetStepForTime(t) > 0)
            skier->StepPhysics();
        skier->Update(t);
        skier->GetCameras()->GetChaseCamera()->UpdateControllers(t);
    }
    EXPECT_TRUE(FiniteFrustum(*skier->GetCameras()->GetChaseCamera()));
    EXPECT_TRUE(FiniteFrustum(*skier->GetSecondaryCamera()));
    EXPECT_EQ(skier->GetCameras()->GetChaseRig()->GetController()->mAspect, 0.75f);
}

TEST(SkierCamerasTest, ASkierWithoutPhysicsHasNoCameras)
{
    SkierWorld w;
    Pointer<RaceData> recorded(new RaceData(w.player, 1, 0, 2, 99, 0));
    Skier ghost(&w.race, recorded, true);
    ASSERT_FALSE(ghost.IsSetUp());
    EXPECT_EQ(ghost.GetCameras(), nullptr);
    EXPECT_EQ(ghost.GetCamera(), nullptr);
    EXPECT_EQ(ghost.GetSecondaryCamera(), nullptr);
    EXPECT_EQ(ghost.GetFreeCamera(), nullptr);
    // With cameras the same mode answers 1; here 0 says that nothing was switched.
    EXPECT_EQ(ghost.SetCameraMode(1), 0);
    EXPECT_EQ(ghost.GetCameraMode(), 0);
    // These two calls have no result to check. They must simply return although there are no
    // cameras to pass the values to.
    ghost.SetViewDistance(50.0f);
    ghost.Update(1.0);
}

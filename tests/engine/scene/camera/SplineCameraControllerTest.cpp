/*
 * Checks a controller that flies a perspective camera along one curve while aiming it at a point
 * on another. The fixture builds two parallel straight curves, hands them to a spline camera,
 * links that to the controller and attaches the controller to the view. Tests then call Update
 * with rising times, since the controller keeps its start time and playing state between calls.
 * The last test saves a flight together with a controller and checks that the link is rebuilt
 * between the copies.
 */
#include "engine/scene/SceneStreamSupport.h"

#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/camera/SplineCamera.h"
#include "engine/scene/camera/SplineCameraController.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Fm3;
using namespace SceneTesting;

namespace
{

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Pointer<SegmentedCurvef> Line(const Vector3f& from, const Vector3f& to)
{
    const Vector3f points[2] = {from, to};
    Pointer<SegmentedCurvef> curve(new SegmentedCurvef);
    EXPECT_TRUE(curve->Build(BSplineCurvef(2, points, 1, false, true), 1.0f));
    return curve;
}

// A camera flying along x while looking at a parallel line 10 units ahead
// (towards -z), both curves 10 units long and travelled at half a curve
// per second.
class SplineFlightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        flight = new SplineCamera;
        flight->SetEyeCurve(Line(Vector3f(0, 0, 0), Vector3f(10, 0, 0)));
        flight->SetTargetCurve(Line(Vector3f(0, 0, -10), Vector3f(10, 0, -10)));
        flight->eyeRate = 0.5f;
        flight->targetRate = 0.5f;
        camera = new PerspectiveCamera;
        controller = new SplineCameraController;
        controller->SetSplineCamera(flight);
        camera->AttachController(controller);
    }

    Pointer<SplineCamera> flight;
    Pointer<PerspectiveCamera> camera;
    Pointer<SplineCameraController> controller;
};

} // namespace

TEST_F(SplineFlightTest, FliesAlongTheCurvesLookingAtTheTarget)
{
    // Progress is elapsed time times rate, as a share of the curve: 1 s * 0.5 = 0.5, which is x =
    // 5 on both curves. The target lies straight ahead, so the direction is -z.
    EXPECT_TRUE(controller->Update(1.0));
    ExpectNear(camera->GetLocation(), Vector3f(5, 0, 0));
    ExpectNear(camera->GetDirection(), Vector3f(0, 0, -1));
    ExpectNear(camera->GetUp(), Vector3f(0, 1, 0));
    ExpectNear(camera->GetRight(), Vector3f(1, 0, 0));

    // The eye moves twice as fast: it waits at its end while the target
    // goes on.
    flight->eyeRate = 1.0f;
    // The eye's progress of 1.5 * 1.0 is held at 1, x = 10, while the target reaches 1.5 * 0.5 =
    // 0.75, x = 7.5. The view therefore turns back towards the target.
    EXPECT_TRUE(controller->Update(1.5));
    ExpectNear(camera->GetLocation(), Vector3f(10, 0, 0));
    const Vector3f toTarget = Vector3f(7.5f, 0, -10) - Vector3f(10, 0, 0);
    ExpectNear(camera->GetDirection(), toTarget / toTarget.Length());
}

TEST_F(SplineFlightTest, EndsAfterTwoSecondsAndHoldsOrLoops)
{
    struct Case
    {
        bool loop;
        bool playingAfterEnd;
        Vector3f locationAfterEnd;
    };
    const Case cases[] = {
        {false, false, Vector3f(10, 0, 0)},
        {true, true, Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        // Builds a new flight and controller for each row, because the previous row leaves a
        // changed start time and playing state behind.
        SetUp();
        flight->loop = c.loop;
        // 2 s * 0.5 is exactly 1, which still counts as playing; the flight ends once the time
        // goes beyond that.
        controller->Update(2.0);
        EXPECT_TRUE(controller->IsPlaying()) << "the target reaches its end exactly at 2 s";
        EXPECT_EQ(controller->GetStartTime(), 0.0f);

        EXPECT_TRUE(controller->Update(2.5));
        ExpectNear(camera->GetLocation(), Vector3f(10, 0, 0));
        // A start time of -1 marks a flight that is not running. When looping, the update at 3.0
        // starts afresh there, so at 4.0 one second has passed and x is 5.
        EXPECT_EQ(controller->GetStartTime(), -1.0f);
        EXPECT_EQ(controller->IsPlaying(), c.playingAfterEnd) << "loop " << c.loop;

        // The next update restarts a looping flight from its start; a
        // finished one keeps the camera where it is.
        EXPECT_TRUE(controller->Update(3.0));
        ExpectNear(camera->GetLocation(), c.locationAfterEnd);
        EXPECT_TRUE(controller->Update(4.0));
        ExpectNear(camera->GetLocation(), c.loop ? Vector3f(5, 0, 0) : Vector3f(10, 0, 0));
    }
}

TEST_F(SplineFlightTest, WithoutSplineCameraNothingMoves)
{
    controller->SetSplineCamera(nullptr);
    // While playing, the missing flight makes Update return false; once playing is switched off,
    // the same call returns true.
    EXPECT_FALSE(controller->Update(1.0));
    EXPECT_EQ(camera->GetLocation(), Vector3f::ZERO);
    controller->SetPlaying(false);
    EXPECT_TRUE(controller->Update(2.0));
}

TEST_F(SplineFlightTest, StreamsTheFlightAndItsLink)
{
    SplineCamera::InitializeFactory();
    SplineCameraController::InitializeFactory();
    SegmentedCurvef::InitializeFactory();
    flight->loop = true;
    // Set apart from the eye rate of 0.5 so that exchanged rates would be noticed after loading.
    flight->targetRate = 0.25f;
    const StreamFormatVersion& version = StreamFormatVersion::Current();
    EXPECT_EQ(flight->GetStreamSize(version) - flight->SceneObject::GetStreamSize(version), 21);
    EXPECT_EQ(controller->GetStreamSize(version) - controller->Controller::GetStreamSize(version), 4);

    // The controller registers only itself: alone it cannot be saved, next
    // to its flight it links to it.
    Pointer<SplineCameraController> lonely(new SplineCameraController);
    lonely->SetSplineCamera(flight);
    EXPECT_TRUE(SaveRoots({lonely.Get()}).empty());

    // The loaded roots come back in the order in which they were saved, which the two casts by
    // index depend on.
    std::vector<Pointer<Object>> loaded = LoadRoots(SaveRoots({flight.Get(), lonely.Get()}));
    ASSERT_EQ(loaded.size(), 2u);
    auto* flightCopy = static_cast<SplineCamera*>(loaded[0].Get());
    auto* controllerCopy = static_cast<SplineCameraController*>(loaded[1].Get());
    EXPECT_TRUE(flightCopy->loop);
    EXPECT_EQ(flightCopy->eyeRate, 0.5f);
    EXPECT_EQ(flightCopy->targetRate, 0.25f);
    ASSERT_NE(flightCopy->GetEyeCurve(), nullptr);
    ASSERT_NE(flightCopy->GetTargetCurve(), nullptr);
    ExpectNear(flightCopy->GetTargetCurve()->GetPosition(0.0f), Vector3f(0, 0, -10));
    EXPECT_EQ(flightCopy->GetAuxiliaryCurve(), nullptr);
    // The link has to lead to the loaded flight, not to the original that is still alive in the
    // fixture.
    EXPECT_EQ(controllerCopy->GetSplineCamera(), flightCopy);
}

// The panorama camera: its frustum, its place above the curve, the axes it
// looks along and the wrap at the end of the track.

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "game/race/camera/PanoramaCameraController.h"

#include <gtest/gtest.h>

#include <cmath>

using Fm3::Vector3f;

namespace
{

// A straight curve of that length from the origin along the direction.
Fm3::Pointer<Fm3::SegmentedCurvef> StraightCurve(const Vector3f& direction, float length)
{
    // Five control points at even steps from the origin: a length of 500 puts them at 0, 125, 250,
    // 375 and 500 along the direction. The divisor is points - 1, so the last one falls on the
    // full length.
    const int points = 5;
    Vector3f control[points];
    for (int i = 0; i < points; ++i)
        control[i] = (length * static_cast<float>(i) / static_cast<float>(points - 1)) * direction;
    Fm3::Pointer<Fm3::SegmentedCurvef> curve(new Fm3::SegmentedCurvef());
    // With all control points on one line the spline cannot leave it, so a distance along the
    // curve can be checked as a plain multiple of the direction.
    curve->Build(Fm3::BSplineCurvef(points, control, 3, false, true), 1.0f);
    return curve;
}

// A camera flown by a panorama controller over the curve.
struct Flight
{
    // Takes the curve, then 0.75 as the height of the frustum over its width, the near plane, the
    // far plane at 800 and the speed in metres per second. The tests drive the controller's Update
    // themselves and read the result from the camera.
    explicit Flight(Fm3::SegmentedCurvef* curve, float speed = 25.0f)
        : camera(new Fm3::PerspectiveCamera),
          controller(new PanoramaCameraController(curve, 0.75f, 1.0f, 800.0f, speed))
    {
        camera->AttachController(controller);
    }
    // Members are initialised in the order they are declared, so the camera exists before the
    // constructor body attaches the controller to it.
    Fm3::Pointer<Fm3::Camera> camera;
    Fm3::Pointer<PanoramaCameraController> controller;
};

// Compares each component within 0.01, which leaves room for expected axes rounded to three
// digits, such as 0.447 for 1 / sqrt(5). The trace names the vector in a failure, since one case
// checks several.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, 0.01f);
    EXPECT_NEAR(actual.y, expected.y, 0.01f);
    EXPECT_NEAR(actual.z, expected.z, 0.01f);
}

} // namespace

TEST(PanoramaCameraControllerTest, LooksAheadAndDownWithALevelRightAxis)
{
    struct Case
    {
        const char* what;
        Vector3f tangent;
        Vector3f right;
        Vector3f up;
        Vector3f direction;
    };
    // The view drops one unit for every two ahead: a tangent of (1, 0, 0) gives (1, -0.5, 0),
    // which normalised is (0.894, -0.447, 0). Right is direction cross up and has no y part in any
    // row, so the horizon stays level.
    const Case cases[] = {
        {"along +x", {1, 0, 0}, {0, 0, 1}, {0.447f, 0.894f, 0}, {0.894f, -0.447f, 0}},
        {"along +z", {0, 0, 1}, {-1, 0, 0}, {0, 0.894f, 0.447f}, {0, -0.447f, 0.894f}},
        {"along -x", {-1, 0, 0}, {0, 0, -1}, {-0.447f, 0.894f, 0}, {-0.894f, -0.447f, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fm3::Pointer<Fm3::SegmentedCurvef> curve = StraightCurve(c.tangent, 500.0f);
        Flight flight(curve);
        // The first update only sets the time to count from; the distance stays 0 until a second
        // one brings a difference.
        ASSERT_TRUE(flight.controller->Update(3.0));
        ASSERT_TRUE(flight.controller->Update(5.0));
        // 25 m/s for 2 s from the start, 2.5 m above the curve.
        EXPECT_NEAR(flight.controller->distance, 50.0f, 1e-3f);
        ExpectVector(flight.camera->GetLocation(), 50.0f * c.tangent + Vector3f(0, 2.5f, 0), "location");
        ExpectVector(flight.camera->GetRight(), c.right, "right");
        ExpectVector(flight.camera->GetUp(), c.up, "up");
        ExpectVector(flight.camera->GetDirection(), c.direction, "direction");
    }
}

TEST(PanoramaCameraControllerTest, HasAHundredDegreeFieldOfViewFromNearToFar)
{
    Fm3::Pointer<Fm3::SegmentedCurvef> curve = StraightCurve(Vector3f(0, 0, 1), 500.0f);
    Flight flight(curve);
    // Changed after construction and before the first update, so the frustum has to follow the
    // field as it is at the update, not the value the constructor was given.
    flight.controller->nearPlane = 2.0f;
    ASSERT_TRUE(flight.controller->Update(1.0));
    float rMin, rMax, uMin, uMax, dMin, dMax;
    flight.camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    // Half of the hundred degrees, taken across the width: 2 * tan(50 degrees) is about 2.384 to
    // each side, and 0.75 of that, about 1.788, up and down.
    const float h = 2.0f * std::tan(50.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(rMin, -h, 1e-4f);
    EXPECT_NEAR(rMax, h, 1e-4f);
    EXPECT_NEAR(uMin, -0.75f * h, 1e-4f);
    EXPECT_NEAR(uMax, 0.75f * h, 1e-4f);
    EXPECT_FLOAT_EQ(dMin, 2.0f);
    EXPECT_FLOAT_EQ(dMax, 800.0f);
}

TEST(PanoramaCameraControllerTest, StartsAgainAtTheTopAfterTheEnd)
{
    // Distances measured back from the end of the curve where negative.
    struct Case
    {
        const char* what;
        float start;
        double dt;
        float expected;
    };
    // At 25 m/s one second from 10 m before the end overshoots by 15 m, and that rest is kept as
    // the new distance instead of starting at 0. From 30 m before the end the same step stops 5 m
    // short and does not wrap.
    const Case cases[] = {
        {"10 m before the end, 1 s", -10.0f, 1.0, 15.0f},
        {"30 m before the end, 1 s", -30.0f, 1.0, -5.0f},
        {"at the start", 0.0f, 0.5, 12.5f},
    };
    Fm3::Pointer<Fm3::SegmentedCurvef> curve = StraightCurve(Vector3f(0, 0, 1), 2000.0f);
    // The wrap is checked against the curve's own measured length, which may differ a little from
    // the 2000 m asked for.
    const float length = curve->GetTotalLength();
    ASSERT_NEAR(length, 2000.0f, 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Flight flight(curve);
        // This update must come before the distance is set: it fixes the time, so the next one
        // moves by c.dt alone.
        ASSERT_TRUE(flight.controller->Update(10.0));
        flight.controller->distance = c.start < 0.0f ? length + c.start : c.start;
        ASSERT_TRUE(flight.controller->Update(10.0 + c.dt));
        const float expected = c.expected < 0.0f ? length + c.expected : c.expected;
        EXPECT_NEAR(flight.controller->distance, expected, 0.01f);
        ExpectVector(flight.camera->GetLocation(), curve->GetPosition(expected) + Vector3f(0, 2.5f, 0), "location");
    }
}

TEST(PanoramaCameraControllerTest, AnInactiveControllerLeavesTheCameraAlone)
{
    Fm3::Pointer<Fm3::SegmentedCurvef> curve = StraightCurve(Vector3f(0, 0, 1), 500.0f);
    Flight flight(curve);
    ASSERT_TRUE(flight.controller->Update(1.0));
    const Vector3f before = flight.camera->GetLocation();
    flight.controller->SetActive(false);
    // The refused update must not take over its time either. The next one counts from 1.0 to 4.0,
    // three seconds or 75 m; had 3.0 been stored, it would be 25 m.
    EXPECT_FALSE(flight.controller->Update(3.0));
    ExpectVector(flight.camera->GetLocation(), before, "location");
    EXPECT_FLOAT_EQ(flight.controller->distance, 0.0f);
    // Active again, it moves on from the last time it went through.
    flight.controller->SetActive(true);
    ASSERT_TRUE(flight.controller->Update(4.0));
    EXPECT_NEAR(flight.controller->distance, 75.0f, 1e-3f);
}

TEST(PanoramaCameraControllerTest, TheFactoryMakesItByClassName)
{
    PanoramaCameraController::InitializeFactory();
    // An array and not a pointer, so that sizeof counts the characters; one is taken off for the
    // terminating null.
    const char name[] = "PanoramaCameraController";
    const Fm3::FactoryFunction factory = Fm3::Object::FindFactory(name, sizeof name - 1);
    ASSERT_NE(factory, nullptr);
    Fm3::Pointer<Fm3::Object> made(factory());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetType(), &PanoramaCameraController::ClassType());
    auto* controller = static_cast<PanoramaCameraController*>(made.Get());
    // Made without constructor arguments, the controller has to bring its own defaults for these.
    EXPECT_FLOAT_EQ(controller->speed, 25.0f);
    EXPECT_FLOAT_EQ(controller->aspect, 0.75f);
}

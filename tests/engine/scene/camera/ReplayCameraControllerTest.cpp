/*
 * Covers the playback of a recorded movement: a tracker that returns an object's position for an
 * integer stamp, replay cameras that hold a placement, an activation box and optional rails, and
 * the director that drives a view from them. An update turns the time into steps of a hundredth of
 * a second; a step takes the object's position from the tracker, picks a camera by box and
 * priority, moves it and aims it. Playback tests therefore fill the tracker, add cameras, call
 * Update and read the director's public state. The last test saves and reloads a replay camera
 * with its curve.
 */
#include "engine/scene/SceneStreamSupport.h"

#include "engine/foundation/LineCapture.h"

#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/camera/ReplayCamera.h"
#include "engine/scene/camera/ReplayCameraController.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/graph/TimeTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Fm3;
using namespace SceneTesting;

namespace
{

// The captured log lines are compared with these texts as whole strings, so they must match the
// tracker's output letter for letter, spelling included.
const char* const EarlierWarning =
    "Time Tracker Warning: Requested time stamp which occured earlier as the first saved one.";
const char* const LaterWarning =
    "Time Tracker Warning: Requested time stamp which occured later as the last saved one.";

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A straight rail from `from` to `to`, sampled every unit.
Pointer<SegmentedCurvef> Rail(const Vector3f& from, const Vector3f& to)
{
    // Two control points with degree 1 give a straight segment, so distance along the curve equals
    // distance in space and the tests can work out positions by hand.
    const Vector3f points[2] = {from, to};
    Pointer<SegmentedCurvef> curve(new SegmentedCurvef);
    EXPECT_TRUE(curve->Build(BSplineCurvef(2, points, 1, false, true), 1.0f));
    return curve;
}

// A replay camera whose box is a cube of half-size `extent` round `center`.
Pointer<ReplayCamera> MakeCamera(const Vector3f& center, float extent, int priority)
{
    // Everything not set here keeps the ReplayCamera defaults, and several tests depend on those,
    // such as the start angle of 90 degrees.
    Pointer<ReplayCamera> camera(new ReplayCamera);
    camera->activationBox.center = center;
    for (float& e : camera->activationBox.extent)
        e = extent;
    camera->priority = priority;
    return camera;
}

// A director driving a perspective camera from a tracker.
class ReplayDirectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = new PerspectiveCamera;
        director = new ReplayCameraController;
        director->SetObject(view);
        director->SetTracker(&tracker);
        director->SetFrustumValues(1.0f, 1000.0f, 0.75f);
    }

    // The object at `position` for stamps 0 .. last.
    void Record(int last, const Vector3f& position)
    {
        // Starts at the record count, so successive calls continue the recording: Record(9, a)
        // then Record(19, b) puts a at stamps 0 to 9 and b at 10 to 19. This holds while the
        // tracker is filled through this function alone, because the count then equals the next
        // stamp. After Clear it starts again from 0.
        for (int stamp = tracker.GetRecordCount(); stamp <= last; ++stamp)
            tracker.Add(stamp, position);
    }

    // The director receives the plain address of this member. Members are destroyed in reverse
    // order, so declaring the tracker first keeps it alive until the director's pointer has been
    // released.
    TimeTracker tracker;
    Pointer<PerspectiveCamera> view;
    Pointer<ReplayCameraController> director;
};

} // namespace

TEST(TimeTrackerTest, AnswersRecordedAndOutsideStamps)
{
    struct Case
    {
        const char* name;
        std::vector<TimeTracker::Record> records;
        int stamp;
        float expectedX;
        const char* warning;
    };
    const auto at = [](int stamp, float x) { return TimeTracker::Record{stamp, Vector3f(x, 0, 0)}; };
    // A stamp between two records yields the earlier position without interpolation: stamp 2
    // between 0 and 4 gives 10, not 12, and logs nothing. Outside the recorded range the nearest
    // end is returned with a warning. The unordered rows show that the ends are found by stamp
    // value, not by place in the list: for records 7, 2, 5, stamp 8 takes the first record.
    const Case cases[] = {
        {"exact", {at(0, 10), at(1, 11), at(2, 12)}, 1, 11, nullptr},
        {"before the first", {at(5, 10), at(6, 11)}, 2, 10, EarlierWarning},
        {"after the last", {at(0, 10), at(1, 11)}, 9, 11, LaterWarning},
        {"single record after", {at(3, 7)}, 4, 7, LaterWarning},
        {"between two", {at(0, 10), at(4, 14)}, 2, 10, nullptr},
        {"after a gap", {at(0, 10), at(2, 12), at(3, 13)}, 2, 12, nullptr},
        {"starting late", {at(5, 10), at(6, 11), at(7, 12)}, 6, 11, nullptr},
        {"unordered, first match wins", {at(3, 1), at(1, 2), at(3, 3)}, 3, 1, nullptr},
        {"unordered, smallest when before", {at(7, 1), at(2, 2), at(5, 3)}, 1, 2, EarlierWarning},
        {"unordered, after the largest", {at(7, 1), at(2, 2), at(5, 3)}, 8, 1, LaterWarning},
    };
    for (const Case& c : cases)
    {
        TimeTracker tracker;
        for (const TimeTracker::Record& r : c.records)
            tracker.Add(r.stamp, r.position);
        // Opened for each case just before the query, so that a warning from one case cannot be
        // counted in the next.
        LineCapture log;
        EXPECT_EQ(tracker.GetPosition(c.stamp).x, c.expectedX) << c.name;
        const std::vector<std::string> lines = log.Lines();
        if (c.warning)
            EXPECT_EQ(lines, std::vector<std::string>{c.warning}) << c.name;
        else
            EXPECT_TRUE(lines.empty()) << c.name;
    }

    TimeTracker empty;
    // With no record there is no end to fall back on, and the answer is the zero vector.
    EXPECT_EQ(empty.GetPosition(3), Vector3f::ZERO);
}

TEST_F(ReplayDirectorTest, StepsAtAHundredPerSecond)
{
    // The object moves one unit along x per stamp; the camera looks at it.
    for (int stamp = 0; stamp <= 4; ++stamp)
        tracker.Add(stamp, Vector3f(10.0f + stamp, 0, -50));
    Pointer<ReplayCamera> camera = MakeCamera(Vector3f::ZERO, 1000, 1);
    camera->lookMode = ReplayCamera::LookAtObject;
    director->AddCamera(camera);

    LineCapture log;
    // Time 0 already runs one step, the one for stamp 0. The count after an update is thus the
    // whole hundredths of the time plus one, and the last stamp asked for is the count minus one.
    EXPECT_TRUE(director->Update(0.0));
    EXPECT_EQ(director->stepCount, 1);
    ExpectNear(director->lookAt, Vector3f(10, 0, -50));

    // 0.0449 s holds four whole hundredths, so steps for stamps 1 to 4 are added and the count
    // becomes 5. The last position read is 10 + 4 = 14. A step rounded up would ask for stamp 5
    // and log the later-stamp warning.
    EXPECT_TRUE(director->Update(0.0449));
    EXPECT_EQ(director->stepCount, 5);
    ExpectNear(director->lookAt, Vector3f(14, 0, -50));
    EXPECT_TRUE(log.Lines().empty()) << "no stamp beyond 4 was asked for";

    // The same time again runs nothing; a time far in the past neither.
    EXPECT_TRUE(director->Update(0.0449));
    // Scaled to steps, this time is far outside the range of an int, so the case also covers the
    // conversion and not just a time that runs backwards.
    EXPECT_TRUE(director->Update(-1.0e300));
    EXPECT_EQ(director->stepCount, 5);
}

TEST_F(ReplayDirectorTest, StepsWithoutTrackerOnlyCount)
{
    director->SetTracker(nullptr);
    director->AddCamera(MakeCamera(Vector3f::ZERO, 1000, 1));
    const Vector3f before = view->GetLocation();
    EXPECT_TRUE(director->Update(0.1));
    // 0.1 s gives 10 + 1 steps. They are counted although there is no position to choose a camera
    // by, so current stays at -1 and the view is left where it was.
    EXPECT_EQ(director->stepCount, 11);
    EXPECT_EQ(director->current, -1);
    EXPECT_EQ(view->GetLocation(), before);
}

TEST_F(ReplayDirectorTest, FindsTheCameraOfHighestPriority)
{
    struct Case
    {
        const char* name;
        std::vector<int> priorities; // -1: the box does not hold the position
        int current;
        int expected;
    };
    // The highest priority among the boxes holding the position wins, and a tie goes to the higher
    // index. The current camera competes in the same way: at index 1 with equal priorities it
    // beats index 0 but loses to index 2. If no box holds the position, the index passed in comes
    // back unchanged, including -1.
    const Case cases[] = {
        {"equal priorities: the higher index", {1, 1, 1}, -1, 2},
        {"a higher priority wins at a lower index", {5, 1, 1}, -1, 0},
        {"the current camera keeps its place against lower indices", {1, 1, -1}, 1, 1},
        {"but not against a higher index of equal priority", {1, 1, 1}, 1, 2},
        {"a higher priority cuts away from the current one", {1, 3, 1}, 2, 1},
        {"leaving every box keeps the current camera", {-1, -1, -1}, 1, 1},
        {"no box and no current camera", {-1, -1}, -1, -1},
    };
    const Vector3f inside(0, 0, 0);
    const Vector3f elsewhere(500, 0, 0);
    for (const Case& c : cases)
    {
        Pointer<ReplayCameraController> finder(new ReplayCameraController);
        // A camera meant to miss stands 500 units away with a box reaching 10, and gets priority
        // 9, above the others in the table. If the box were ignored, it would win and the case
        // would fail.
        for (int priority : c.priorities)
            finder->AddCamera(MakeCamera(priority < 0 ? elsewhere : inside, 10, priority < 0 ? 9 : priority));
        EXPECT_EQ(finder->FindCamera(inside, c.current), c.expected) << c.name;
    }
}

TEST_F(ReplayDirectorTest, LeavingEveryBoxKeepsTheActiveCamera)
{
    Pointer<ReplayCamera> first = MakeCamera(Vector3f::ZERO, 10, 1);
    Pointer<ReplayCamera> second = MakeCamera(Vector3f(100, 0, 0), 10, 1);
    director->AddCamera(first);
    director->AddCamera(second);
    // The boxes cover x from -10 to 10 and from 90 to 110. Stamps 0 to 9 lie in the first, 10 to
    // 19 in the second, and 20 to 29 at x = 50 in neither, so the three updates below end in one
    // phase each.
    Record(9, Vector3f(0, 0, 0));
    Record(19, Vector3f(100, 0, 0));
    Record(29, Vector3f(50, 0, 0));

    director->Update(0.05);
    EXPECT_EQ(director->current, 0);
    director->Update(0.15);
    EXPECT_EQ(director->current, 1);
    director->Update(0.25);
    EXPECT_EQ(director->current, 1);

    // A locked director never cuts.
    director->locked = true;
    // Clearing makes Record refill from stamp 0, so the steps still to run, up to stamp 40, all
    // find the object at the origin. That is inside the first box alone, so an unlocked director
    // would cut back to camera 0.
    tracker.Clear();
    Record(40, Vector3f(0, 0, 0));
    director->Update(0.4);
    EXPECT_EQ(director->current, 1);
}

TEST_F(ReplayDirectorTest, RailCameraAcceleratesWithinItsLimit)
{
    // The object jumps 80 units ahead after the cut; the camera must follow
    // along its rail at no more than 2 units per second squared.
    Pointer<ReplayCamera> camera = MakeCamera(Vector3f(50, 0, 0), 1000, 1);
    camera->SetGuideCurve(Rail(Vector3f(0, 0, 0), Vector3f(100, 0, 0)));
    camera->SetCameraCurve(Rail(Vector3f(0, 0, 20), Vector3f(100, 0, 20)));
    camera->maxAcceleration = 2.0f;
    director->AddCamera(camera);
    // At stamp 0 the object is at the start of the guide, level with the camera, so the first step
    // has no gap to close. Each later step may add 2 * 0.01 = 0.02 to the speed: 50 of them reach
    // 1.0 at 0.5 s, and 100 reach 2.0 at 1 s.
    Record(0, Vector3f(0, 0, 0));
    Record(200, Vector3f(80, 0, 0));

    director->Update(0.5);
    EXPECT_NEAR(director->railSpeed, 1.0f, 1e-4f);
    director->Update(1.0);
    EXPECT_NEAR(director->railSpeed, 2.0f, 1e-4f);
    ExpectNear(director->velocity, Vector3f(2, 0, 0), 1e-3f);
    // Distance: the sum of the speeds over 100 steps, 0.02 * (1 + ... + 100) * 0.01.
    EXPECT_NEAR(director->railDistance, 1.01f, 1e-3f);
    ExpectNear(director->position, Vector3f(1.01f, 0, 20), 1e-3f);
    EXPECT_NEAR(director->guideDistance, 80.0f, 0.05f); // the line's nearest-point search
}

TEST_F(ReplayDirectorTest, RailCameraBrakesBeforeTheEnd)
{
    // Started fast near the end of a short rail, the camera brakes instead
    // of accelerating on towards the object.
    Pointer<ReplayCamera> camera = MakeCamera(Vector3f(50, 0, 0), 1000, 1);
    camera->SetGuideCurve(Rail(Vector3f(0, 0, 0), Vector3f(100, 0, 0)));
    camera->SetCameraCurve(Rail(Vector3f(0, 0, 20), Vector3f(10, 0, 20)));
    camera->startSpeed = 8.0f;
    camera->maxAcceleration = 2.0f;
    camera->brakeDeceleration = 5.0f;
    director->AddCamera(camera);
    // The cut places the camera at the object's share of the guide: 90 of 100 becomes 9 on the
    // rail of length 10, leaving one unit. The object then moves on to 99, so the camera still has
    // a reason to go forward while it must slow down.
    Record(0, Vector3f(90, 0, 0));
    Record(100, Vector3f(99, 0, 0));

    director->Update(0.0);
    // (8 / 2)^2 - 2 * (10 - 9) / 2 > 0: brake at 5 per second squared.
    EXPECT_NEAR(director->railSpeed, 8.0f - 0.05f, 1e-4f);
    director->Update(1.0);
    // At nearly 0.08 units per step, the remaining unit would be used up in about 13 of the 101
    // steps, so an unchecked speed would carry the camera past the end of the rail.
    EXPECT_LE(director->railDistance, 10.0f);
}

TEST_F(ReplayDirectorTest, LooksWhereItsModeSays)
{
    struct Case
    {
        const char* name;
        int lookMode;
        bool guide;
        bool rail;
        Vector3f lookAt;
    };
    // The object stands 30 units along the guide line; a rail of length 50
    // puts the camera at 15 along it; the placement stands at (0, 5, 0).
    const Case cases[] = {
        {"at the object", ReplayCamera::LookAtObject, true, true, Vector3f(30, 0, 0)},
        {"along the rail at the object's progress", ReplayCamera::LookAlongRail, true, true,
         Vector3f(30, 0, 20)},
        {"along the placement without a rail", ReplayCamera::LookAlongRail, true, false, Vector3f(0, 5, -1)},
        {"along the placement", ReplayCamera::LookAlongPlacement, false, false, Vector3f(0, 5, -1)},
    };
    // One record at stamp 0 is enough, since the single Update(0.0) per case runs just that step.
    // The object's guide distance of 30 is also the distance of the point looked at on the rail, x
    // = 30, while the camera itself stands at the scaled distance 30 / 100 * 50 = 15.
    Record(0, Vector3f(30, 0, 0));
    for (const Case& c : cases)
    {
        Pointer<ReplayCameraController> looker(new ReplayCameraController);
        Pointer<ReplayCamera> camera = MakeCamera(Vector3f::ZERO, 1000, 1);
        // Row 1, column 3 is the y part of the translation. Without a rail the camera stands at
        // (0, 5, 0) and looks at the point one unit ahead along -z, (0, 5, -1).
        camera->placement(1, 3) = 5.0f;
        camera->lookMode = c.lookMode;
        if (c.guide)
            camera->SetGuideCurve(Rail(Vector3f(0, 0, 0), Vector3f(100, 0, 0)));
        if (c.rail)
            camera->SetCameraCurve(Rail(Vector3f(0, 0, 20), Vector3f(50, 0, 20)));
        looker->AddCamera(camera);
        looker->SetTracker(&tracker);
        looker->Update(0.0);
        // The loose tolerance leaves room for the nearest-point search on the guide, whose error
        // carries over into the points derived from it.
        ExpectNear(looker->lookAt, c.lookAt, 0.05f);
        ExpectNear(looker->position, c.rail ? Vector3f(15, 0, 20) : Vector3f(0, 5, 0), 0.05f);
    }
}

TEST_F(ReplayDirectorTest, ZoomFollowsTheDistanceAtALimitedRate)
{
    Pointer<ReplayCamera> camera = MakeCamera(Vector3f::ZERO, 1000, 1);
    camera->lookMode = ReplayCamera::LookAtObject;
    // Lifts the rate limit: 1.0e6 degrees per second allows 10000 per step, so the angle gets from
    // 90 to its goal within the one step of Update(0.0).
    camera->maxFieldOfViewSpeed = 1.0e6f;
    director->AddCamera(camera);
    Record(10, Vector3f(0, 0, -100));

    director->Update(0.0);
    const float expected = std::atan(2.0f) * 180.0f / 3.14159265f;
    EXPECT_NEAR(director->fieldOfView, 63.4349f, 1e-3f);
    EXPECT_NEAR(director->fieldOfView, expected, 1e-3f);
    float rMin, rMax, uMin, uMax, dMin, dMax;
    view->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    // The field of view is the full horizontal angle in degrees, so dividing by 360 rather than
    // 180 also halves it. With the near plane at 1, the tangent is the right edge itself, about
    // 0.618 here, and the top edge is 0.75 of that.
    const float right = std::tan(director->fieldOfView * 3.14159265f / 360.0f);
    EXPECT_NEAR(rMax, right, 1e-5f);
    EXPECT_NEAR(rMin, -right, 1e-5f);
    EXPECT_NEAR(uMax, 0.75f * right, 1e-5f);
    EXPECT_EQ(dMin, 1.0f);
    EXPECT_EQ(dMax, 1000.0f);
    // Aimed at the object straight ahead, standing at the placement.
    ExpectNear(view->GetLocation(), Vector3f::ZERO);
    ExpectNear(view->GetDirection(), Vector3f(0, 0, -1));
    ExpectNear(view->GetUp(), Vector3f(0, 1, 0));
    ExpectNear(view->GetRight(), Vector3f(1, 0, 0));

    // At the default rate of 1 degree per second the angle leaves the start
    // angle of 90 by 0.01 degree per step.
    Pointer<ReplayCameraController> slow(new ReplayCameraController);
    Pointer<ReplayCamera> slowCamera = MakeCamera(Vector3f::ZERO, 1000, 1);
    slow->AddCamera(slowCamera);
    slow->SetTracker(&tracker);
    // Time 0.1 runs 11 steps, for stamps 0 to 10, which is exactly what was recorded. The angle
    // drops by 11 * 0.01 to 89.89. This director has no view set, so its own field is read.
    slow->Update(0.1);
    EXPECT_NEAR(slow->fieldOfView, 90.0f - 11 * 0.01f, 1e-4f);
}

TEST_F(ReplayDirectorTest, OnlyCamerasAreDriven)
{
    Pointer<Node> node(new Node);
    LineCapture log;
    // The refused object must not displace the view set in SetUp, so the camera is checked again
    // after the warning.
    director->SetObject(node);
    EXPECT_TRUE(log.Contains("ReplayCamera Controller can only be set to Cameras."));
    EXPECT_EQ(director->GetCamera(), view.Get());

    // Attached to its camera and detached again, it lets the camera go.
    view->AttachController(director);
    EXPECT_EQ(director->GetCamera(), view.Get());
    view->DetachController(director);
    EXPECT_EQ(director->GetCamera(), nullptr);
}

TEST(ReplayCameraTest, StreamsItsFieldsAndCurves)
{
    // Loading creates objects through their registered factories, so both the camera's and the
    // curve's have to be in place before LoadRoots.
    ReplayCamera::InitializeFactory();
    SegmentedCurvef::InitializeFactory();
    Pointer<ReplayCamera> camera(new ReplayCamera);
    // Gives the 16 entries different values, so a swapped row, column or entry shows up; multiples
    // of 0.5 are exact and allow the bytewise comparison below.
    for (int i = 0; i < 16; ++i)
        camera->placement.entry[i] = 0.5f * i;
    camera->activationBox.center = Vector3f(1, 2, 3);
    camera->activationBox.extent[2] = 7.5f;
    camera->startSpeed = 3;
    camera->brakeDeceleration = 4;
    camera->zoomFactor = 0.25f;
    camera->roll = -0.5f;
    camera->priority = 6;
    camera->lookMode = 1;
    camera->tag = 42;
    camera->SetCameraCurve(Rail(Vector3f(0, 0, 0), Vector3f(5, 0, 0)));

    const StreamFormatVersion& version = StreamFormatVersion::Current();
    // Subtracting the base class's share leaves the bytes that ReplayCamera adds itself, so the
    // check does not depend on the name or other base data.
    EXPECT_EQ(camera->GetStreamSize(version) - camera->SceneObject::GetStreamSize(version), 180);
    std::vector<Pointer<Object>> loaded = LoadRoots(SaveRoots({camera.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = static_cast<ReplayCamera*>(loaded[0].Get());
    EXPECT_EQ(std::memcmp(copy->placement.entry, camera->placement.entry, sizeof copy->placement.entry), 0);
    EXPECT_EQ(copy->activationBox.center, Vector3f(1, 2, 3));
    EXPECT_EQ(copy->activationBox.extent[2], 7.5f);
    EXPECT_EQ(copy->startSpeed, 3.0f);
    EXPECT_EQ(copy->brakeDeceleration, 4.0f);
    EXPECT_EQ(copy->zoomFactor, 0.25f);
    // Not assigned above, so this confirms that the default angle also survives the stream.
    EXPECT_EQ(copy->fieldOfView, 90.0f);
    EXPECT_EQ(copy->roll, -0.5f);
    EXPECT_EQ(copy->priority, 6);
    EXPECT_EQ(copy->lookMode, 1);
    EXPECT_EQ(copy->tag, 42);
    EXPECT_EQ(copy->GetGuideCurve(), nullptr);
    ASSERT_NE(copy->GetCameraCurve(), nullptr);
    // The copy owns a link to a newly loaded curve; the same address would mean that it still
    // pointed at the original.
    EXPECT_NE(copy->GetCameraCurve(), camera->GetCameraCurve());
    EXPECT_NEAR(copy->GetCameraCurve()->GetTotalLength(), 5.0f, 1e-4f);
}

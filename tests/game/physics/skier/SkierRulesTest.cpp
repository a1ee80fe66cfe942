/*
 * Tests the race rules by handing UpdateRules a start point, an end point, a time and a step
 * length, without simulating the movement, and then reading the record, the controller state, the
 * posted events and the log. RulesFixture sets up the started run that these tests share. The
 * replay tests at the end do simulate: RecordRun makes a live run with scripted input, Replay runs
 * its record again, and the two are compared, also with an altered key stream. Whoever takes the
 * posted events owns them, so TakeEvents deletes what it has counted.
 */
#include "game/physics/skier/SkierTestSupport.h"

#include "engine/foundation/LogCapture.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/foundation/geometry/BSplineCurve.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/controller/SkierController.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/record/RaceJumpEvent.h"
#include "game/physics/world/PhysicsLogCategories.h"
#include "game/physics/world/PhysicsWorld.h"
#include "game/terrain/distribution/DistributionMap.h"
#include "engine/services/image/MemoryPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace Fm3;
using SkierTesting::SkierWorld;

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The events posted since the last call, counted by kind; deleted.
struct EventCounts
{
    int stopped = 0;
    int checkpoints = 0;
    int takeOffs = 0;
    int landings = 0;
    int lastCheckpoint = -1;
};

// Returns numbers in place of the events, which no longer exist afterwards. Kinds other than these
// three are deleted uncounted, and a lastCheckpoint of -1 means that no checkpoint event was among
// them.
EventCounts TakeEvents(RaceTesting::RaceModeDouble& race)
{
    EventCounts counts;
    Array<Event*> events = race.TakeEvents();
    for (int i = 0; i < events.GetQuantity(); ++i)
    {
        if (events[i]->IsKindOf(RaceStoppedEvent::ClassType()))
            ++counts.stopped;
        else if (events[i]->IsKindOf(RaceCheckpointEvent::ClassType()))
        {
            ++counts.checkpoints;
            counts.lastCheckpoint = static_cast<RaceCheckpointEvent*>(events[i])->mCheckpointIndex;
        }
        else if (events[i]->IsKindOf(RaceJumpEvent::ClassType()))
            ++(static_cast<RaceJumpEvent*>(events[i])->mLanded ? counts.landings : counts.takeOffs);
        delete events[i];
    }
    return counts;
}

// A skier of a new run on the generated track, started at race time 0,
// its flags' world positions current.
struct RulesFixture
{
    // The order matters. prepare may still add curves, because the skier collects them when it is
    // made; the race type is set before StartPhysics; and the events posted so far are dropped
    // last, so that a test sees those of its own steps.
    explicit RulesFixture(int raceType = 0, const std::function<void(RaceTesting::RaceModeDouble&)>& prepare = nullptr)
    {
        if (prepare)
            prepare(w.race);
        w.race.track.root->UpdateTransformsAndBounds(0.0, true);
        skier = w.NewRun();
        skier->GetRecord()->mRaceType = raceType;
        skier->StartPhysics();
        TakeEvents(w.race);
    }

    // A point on the track curve at arc length s, moved sideways by x.
    Vector3f OnTrack(float s, float x = 0.0f) const
    {
        Vector3f p = w.race.trackCurve->GetPosition(s);
        p.x += x;
        return p;
    }

    RaceData& Record() const { return *skier->GetRecord(); }
    SkierController& Controller() const { return *skier->GetController(); }

    // Declared before skier and therefore destroyed after it: members go in reverse order, and the
    // skier points into this world's race.
    SkierWorld w;
    std::unique_ptr<Skier> skier;
};

// A point whose nearest track distance is exactly the whole metre s.
bool PointAtExactly(const SegmentedCurvef& curve, int s, Vector3f& out)
{
    // Moves z by one representable float at a time towards the wanted distance, which assumes that
    // the distance grows with z. The search can jump over s without meeting it, so after 2000
    // tries it gives up with false and leaves out untouched.
    Vector3f p = curve.GetPosition(static_cast<float>(s));
    for (int i = 0; i < 2000; ++i)
    {
        const float d = curve.GetNearestDistance(p, false);
        if (d == static_cast<float>(s))
        {
            out = p;
            return true;
        }
        p.z = std::nextafter(p.z, d < static_cast<float>(s) ? 1e9f : -1e9f);
    }
    return false;
}

// Each row is one call of UpdateRules on a fresh run, from 2.0 s and 0.01 s long, so 0.2 m stands
// for 20 m/s. None of the rows finishes the race, so the final time is the start of the step, 2000
// ms.
TEST(SkierRulesTest, OneStepOfTheRules)
{
    enum Kind
    {
        ExactCheckpoint,
        BackwardPastCheckpoint,
        GateThroughFirstFlag,
        GateThroughSecondFlag,
        MissedGateTraining,
        MissedGateRace,
        DrivingBackward,
        UpsideDown,
    };
    const struct
    {
        const char* name;
        Kind kind;
        int raceType;
        int checkpoints;
        int nextGate;
        int faults;
        RaceData::RunStatus status;
        bool fallen;
        int stopEvents;
        const char* line;
    } cases[] = {
        {"a step ending on the checkpoint counts it", ExactCheckpoint, 0, 1, 0, 0, RaceData::Running, false, 0,
         "new checkpoint 1"},
        {"a step backwards counts no checkpoint", BackwardPastCheckpoint, 0, 0, 0, 0, RaceData::Running, false, 0,
         nullptr},
        {"through the first flag (u = 0) passes", GateThroughFirstFlag, 1, 0, 1, 0, RaceData::Running, false, 0,
         nullptr},
        {"through the second flag (u = 1) passes", GateThroughSecondFlag, 1, 0, 1, 0, RaceData::Running, false, 0,
         nullptr},
        {"a missed gate in training counts a fault", MissedGateTraining, 0, 0, 1, 1, RaceData::Running, false, 0,
         nullptr},
        {"a missed gate in a race is out", MissedGateRace, 2, 0, 1, 1, RaceData::Out, false, 1, "flag missed"},
        {"fast backwards falls", DrivingBackward, 0, 0, 0, 1, RaceData::Running, true, 0,
         "disqualified, driving backward"},
        {"upside down falls", UpsideDown, 0, 0, 0, 1, RaceData::Running, true, 0, "disqualified, upside down"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkierTesting::InstallFactories();
        LogTesting::LogCapture log;
        const int oldLevel = AvatarLogCategory.GetLevel();
        AvatarLogCategory.SetLevel(3);
        RulesFixture f(c.raceType);
        const SegmentedCurvef& curve = *f.w.race.trackCurve;
        const double t = 2.0;
        const double dt = 0.01;
        Vector3f from;
        Vector3f to;
        const Vector3f a = f.w.race.track.firstFlags[0]->world.GetTranslate();
        const Vector3f b = f.w.race.track.secondFlags[0]->world.GetTranslate();
        switch (c.kind)
        {
        case ExactCheckpoint:
            // The end has to lie on 60 m to the last bit; a rounding error either way would turn
            // the boundary case into an ordinary one.
            ASSERT_TRUE(PointAtExactly(curve, 60, to));
            from = f.OnTrack(59.8f);
            break;
        // Both points lie beyond the checkpoint at 60 m, which has not been counted yet. A step at
        // rest there would count it, a backward one does not.
        case BackwardPastCheckpoint:
            // Slowly: 5 m/s is not driving backward.
            from = f.OnTrack(60.3f);
            to = f.OnTrack(60.25f);
            break;
        case GateThroughFirstFlag:
        case GateThroughSecondFlag:
        {
            const Vector3f flag = c.kind == GateThroughFirstFlag ? a : b;
            from = flag - Vector3f(0.0f, 0.0f, 0.25f);
            to = flag + Vector3f(0.0f, 0.0f, 0.25f);
            break;
        }
        case MissedGateTraining:
        case MissedGateRace:
            // The gate reaches from the first flag towards -x, so a path 2 m to the +x side passes
            // beside it.
            from = a + Vector3f(2.0f, 0.0f, -0.25f);
            to = a + Vector3f(2.0f, 0.0f, 0.25f);
            break;
        case DrivingBackward:
            from = f.OnTrack(30.0f);
            to = f.OnTrack(29.8f);
            break;
        case UpsideDown:
        {
            from = f.OnTrack(30.0f);
            to = f.OnTrack(30.1f);
            // Negating two columns keeps the determinant at +1, so the matrix remains a rotation:
            // half a turn about the body's z axis, which leaves its y axis pointing down. Negating
            // one column alone would give a mirror image.
            Matrix3f flipped = f.skier->GetMainBody()->orientation;
            for (int row = 0; row < 3; ++row)
            {
                flipped(row, 1) = -flipped(row, 1);
                flipped(row, 0) = -flipped(row, 0);
            }
            f.skier->GetMainBody()->orientation = flipped;
            break;
        }
        }
        f.skier->UpdateRules(from, to, t, dt);
        const EventCounts events = TakeEvents(f.w.race);
        EXPECT_EQ(f.Record().mCheckpointTimes.GetQuantity(), c.checkpoints);
        EXPECT_EQ(events.checkpoints, c.checkpoints);
        EXPECT_EQ(f.Record().mNextGate, c.nextGate);
        EXPECT_EQ(f.Record().mFaultCount, c.faults);
        EXPECT_EQ(f.Record().mStatus, c.status);
        EXPECT_EQ(f.Controller().GetState() == ControllerState::Fallen, c.fallen);
        EXPECT_EQ(events.stopped, c.stopEvents);
        EXPECT_EQ(f.Record().mFinalTime, 2000);
        if (c.kind == BackwardPastCheckpoint)
        {
            EXPECT_EQ(f.Record().mTopSpeed, 0);
            EXPECT_EQ(events.takeOffs + events.landings, 0);
        }
        if (c.kind == ExactCheckpoint)
        {
            // The crossing lies at the very end of the step: 2.0 s + 1.0 * 0.01 s = 2010 ms.
            EXPECT_NEAR(f.Record().mCheckpointTimes[0], 2010, 1);
            EXPECT_GT(f.Record().mTopSpeed, 0);
        }
        AvatarLogCategory.SetLevel(oldLevel);
        if (c.line)
        {
            EXPECT_NE(Narrow(log.Text()).find(std::string("|avatar|") + c.line), std::string::npos) << c.line;
        }
    }
}

// 0.3 m back in 0.01 s is 30 m/s, enough for a fall. At 1 m to the -x side of the first flag the
// path lies inside the gate, so mNextGate moves on although the direction is wrong.
TEST(SkierRulesTest, ABackwardStepStillChecksGatesAndFalls)
{
    RulesFixture f(0);
    const Vector3f a = f.w.race.track.firstFlags[0]->world.GetTranslate();
    // Back up through the first gate, fast.
    f.skier->UpdateRules(a + Vector3f(-1.0f, 0.0f, 0.15f), a + Vector3f(-1.0f, 0.0f, -0.15f), 1.0, 0.01);
    EXPECT_EQ(f.Record().mNextGate, 1);
    EXPECT_EQ(f.Record().mFaultCount, 1); // the fall; the gate was passed
    EXPECT_EQ(f.Controller().GetState(), ControllerState::Fallen);
    EXPECT_EQ(f.Record().mTopSpeed, 0);
}

// Being off the map is treated like a dark value: the third row falls although its x is the same
// as in the bright row.
TEST(SkierRulesTest, TheFeatureMapFellsASkierOffTheBrightArea)
{
    // Left of the track's middle dark (0), right of it bright (200).
    const struct
    {
        const char* name;
        float x;
        float z;
        bool fallen;
    } cases[] = {
        {"bright", 1.0f, 30.0f, false},
        {"dark", -1.0f, 30.0f, true},
        {"outside the map", 1.0f, 210.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkierTesting::InstallFactories();
        LogTesting::LogCapture log;
        const int oldLevel = AvatarLogCategory.GetLevel();
        AvatarLogCategory.SetLevel(3);
        RulesFixture f(0);
        DistributionMap map(ImageTesting::MemoryPicture::FromValues(2, 1, {0, 200}), f.w.race.track.trackShape.Get());
        f.w.race.featureMap = &map;
        const Vector3f to(c.x, RaceTesting::TrackHeight(c.x, c.z), c.z);
        f.skier->UpdateRules(to - Vector3f(0.0f, 0.0f, 0.05f), to, 1.0, 0.01);
        // map is declared after f and is therefore destroyed first; the race must not keep a
        // pointer to it while the fixture is taken down.
        f.w.race.featureMap = nullptr;
        AvatarLogCategory.SetLevel(oldLevel);
        EXPECT_EQ(f.Controller().GetState() == ControllerState::Fallen, c.fallen);
        EXPECT_EQ(f.Record().mFaultCount, c.fallen ? 1 : 0);
        EXPECT_EQ(Narrow(log.Text()).find("|avatar|disqualified by featuremap") != std::string::npos, c.fallen);
    }
}

TEST(SkierRulesTest, FallsByRaceType)
{
    // In a race the first step after the fall is out, 4001 ms later stopped.
    {
        // The step at 1.0 s puts the run out with a time of 1000 ms. At 5.0 s exactly 4000 ms have
        // gone by and it is still out; at 5.0015 s the limit is passed, so the run is stopped and
        // its physics is gone.
        RulesFixture f(1);
        const Vector3f p = f.OnTrack(20.0f);
        f.skier->Crash();
        f.skier->UpdateRules(p, p, 1.0, 0.01);
        EXPECT_EQ(f.Record().mStatus, RaceData::Out);
        EXPECT_EQ(f.Record().mFinalTime, 1000);
        f.skier->UpdateRules(p, p, 1.01, 0.01);
        EXPECT_EQ(TakeEvents(f.w.race).stopped, 1);
        f.skier->UpdateRules(p, p, 5.0, 0.01);
        EXPECT_EQ(f.Record().mStatus, RaceData::Out);
        f.skier->UpdateRules(p, p, 5.0015, 0.01);
        EXPECT_EQ(f.Record().mStatus, RaceData::Stopped);
        EXPECT_FALSE(f.skier->HasPhysics());
        EXPECT_EQ(f.Record().mFaultCount, 1);
    }
    // Training resets after 5 s, cash after 1.5 s.
    for (const auto& [raceType, delay] : {std::pair{0, 5.0}, std::pair{3, 1.5}})
    {
        SCOPED_TRACE(raceType);
        RulesFixture f(raceType);
        const Vector3f p = f.OnTrack(20.0f);
        f.skier->Crash();
        const double crash = f.skier->GetCrashTime();
        // The delay counts from the crash time and its end is included: 0.01 s earlier the skier
        // is still down, at the end itself the skier is up again and the run goes on without a
        // stop event.
        f.skier->UpdateRules(p, p, crash + delay - 0.01, 0.01);
        EXPECT_EQ(f.Controller().GetState(), ControllerState::Fallen);
        f.skier->UpdateRules(p, p, crash + delay, 0.01);
        EXPECT_NE(f.Controller().GetState(), ControllerState::Fallen);
        EXPECT_EQ(f.Record().mStatus, RaceData::Running);
        EXPECT_EQ(TakeEvents(f.w.race).stopped, 0);
    }
}

// In training and in race type 2 a miss moves on to the next gate. Here mNextGate stays at 0, so
// the skier has to take the same gate again after the fall.
TEST(SkierRulesTest, ACashMissedGateFallsAndTestsTheSameGateAgain)
{
    SkierTesting::InstallFactories();
    LogTesting::LogCapture log;
    const int oldLevel = AvatarLogCategory.GetLevel();
    AvatarLogCategory.SetLevel(3);
    RulesFixture f(3);
    const Vector3f a = f.w.race.track.firstFlags[0]->world.GetTranslate();
    f.skier->UpdateRules(a + Vector3f(2.0f, 0.0f, -0.1f), a + Vector3f(2.0f, 0.0f, 0.1f), 1.0, 0.01);
    EXPECT_EQ(f.Controller().GetState(), ControllerState::Fallen);
    EXPECT_EQ(f.Record().mNextGate, 0);
    // The missed gate and its fall; a further crash of the fallen skier
    // counts no more.
    EXPECT_EQ(f.Record().mFaultCount, 2);
    EXPECT_EQ(f.skier->GetMissedGates(), 1);
    f.skier->Crash();
    EXPECT_EQ(f.Record().mFaultCount, 2);
    AvatarLogCategory.SetLevel(oldLevel);
    EXPECT_NE(Narrow(log.Text()).find("|avatar|flag missed in cash mode"), std::string::npos);
}

// A straight finish curve of 20 m from (0, y, z) on.
Pointer<SegmentedCurvef> FinishCurve(const char* name, float z)
{
    Vector3f control[4];
    for (int i = 0; i < 4; ++i)
        control[i] = Vector3f(0.0f, RaceTesting::TrackHeight(0.0f, z), z + 20.0f * static_cast<float>(i) / 3.0f);
    Pointer<SegmentedCurvef> curve(new SegmentedCurvef());
    curve->SetName(name);
    curve->Build(BSplineCurvef(4, control, 3, false, true), 1.0f);
    return curve;
}

// The curves go in through prepare, as they must exist before the skier is made. The first two
// checkpoints are passed at 3 and 4 s, which leaves the third to end the run.
TEST(SkierRulesTest, FinishSetsTheTimeAndTheNearestFinishCurve)
{
    RulesFixture f(0, [](RaceTesting::RaceModeDouble& race) {
        race.track.curves.push_back(FinishCurve("finish_curveShape1", 100.0f));
        race.track.curves.push_back(FinishCurve("finish_curveShape2", 172.0f));
    });
    ASSERT_EQ(f.skier->GetFinishCurves().GetQuantity(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const float cp = static_cast<float>(f.w.race.checkpointDistances[i]);
        f.skier->UpdateRules(f.OnTrack(cp - 0.1f), f.OnTrack(cp + 0.1f), 3.0 + i, 0.01);
    }
    const float last = static_cast<float>(f.w.race.checkpointDistances[2]);
    // The finish curve is chosen by where the main body is.
    f.skier->Reset(f.skier->GetMainBody()->orientation, f.OnTrack(last));
    // The finish is crossed halfway through the step, at 9.0 s + 0.5 * 0.01 s = 9005 ms, and this
    // replaces the start of the step as the final time.
    f.skier->UpdateRules(f.OnTrack(last - 0.1f), f.OnTrack(last + 0.1f), 9.0, 0.01);
    EventCounts events = TakeEvents(f.w.race);
    EXPECT_EQ(events.checkpoints, 3);
    EXPECT_EQ(events.lastCheckpoint, 2);
    EXPECT_EQ(events.stopped, 1);
    EXPECT_EQ(f.Record().mStatus, RaceData::Finished);
    ASSERT_EQ(f.Record().mCheckpointTimes.GetQuantity(), 3);
    EXPECT_EQ(f.Record().mFinalTime, f.Record().mCheckpointTimes[2]);
    EXPECT_NEAR(f.Record().mFinalTime, 9005, 1);
    EXPECT_TRUE(f.skier->IsFinished());
    EXPECT_EQ(f.Controller().GetState(), ControllerState::RunningOut);
    EXPECT_EQ(f.Controller().GetFinishCurve(), f.skier->GetFinishCurves()[1]);
    // Later steps change nothing.
    f.skier->UpdateRules(f.OnTrack(last + 0.1f), f.OnTrack(last + 0.5f), 9.01, 0.01);
    EXPECT_EQ(f.Record().mFinalTime, f.Record().mCheckpointTimes[2]);
    EXPECT_EQ(TakeEvents(f.w.race).stopped, 0);
}

// More than 700 ms behind the best gives 1: 701 does, 700 does not. Being 151 ms ahead gives 2,
// while 149 ms does not. A best of 0 is taken as no reference, so a time 60000 above it still
// gives 0.
TEST(SkierRulesTest, TheFinishGestureAgainstTheReferenceTime)
{
    const struct
    {
        int best;
        int time;
        int gesture;
    } cases[] = {
        {60000, 60151, 0}, {60000, 60701, 1}, {60000, 59849, 2}, {60000, 59851, 0},
        {0, 60000, 0},     {60000, 60000, 0}, {60000, 60700, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Skier::FinishGesture(c.best, c.time), c.gesture) << c.best << " " << c.time;
}

// Start and end are the same point, so there is no path on which to place the crossing and no
// fraction of the step to add: 4.0 s gives 4000 ms. Standing still past the checkpoint at 60 m
// counts it, unlike moving back.
TEST(SkierRulesTest, AtRestOnAnUncountedCheckpointTheTimeIsTheStepStart)
{
    RulesFixture f(0);
    const Vector3f p = f.OnTrack(61.0f);
    f.skier->UpdateRules(p, p, 4.0, 0.01);
    ASSERT_EQ(f.Record().mCheckpointTimes.GetQuantity(), 1);
    EXPECT_EQ(f.Record().mCheckpointTimes[0], 4000);
}

// onGround is set by hand in place of a simulated jump. The flight runs from the start of the
// first step in the air, at 10 m, to the start of the landing step, at 11 m, so the landing step's
// own 0.5 m is left out. The second step in the air posts nothing.
TEST(SkierRulesTest, JumpsPostTakeOffAndLandingWithTheDistanceFlown)
{
    RulesFixture f(0);
    f.Controller().onGround = false;
    f.skier->UpdateRules(f.OnTrack(10.0f), f.OnTrack(10.5f), 1.0, 0.01);
    f.skier->UpdateRules(f.OnTrack(10.5f), f.OnTrack(11.0f), 1.01, 0.01);
    f.Controller().onGround = true;
    f.skier->UpdateRules(f.OnTrack(11.0f), f.OnTrack(11.5f), 1.02, 0.01);
    Array<Event*> events = f.w.race.TakeEvents();
    ASSERT_EQ(events.GetQuantity(), 2);
    const auto* takeOff = static_cast<RaceJumpEvent*>(events[0]);
    const auto* landing = static_cast<RaceJumpEvent*>(events[1]);
    EXPECT_FALSE(takeOff->mLanded);
    EXPECT_EQ(takeOff->mAirDistance, 0.0);
    EXPECT_TRUE(landing->mLanded);
    EXPECT_NEAR(landing->mAirDistance, 1.0, 0.01);
    for (int i = 0; i < events.GetQuantity(); ++i)
        delete events[i];
}

// Runs a new run for the steps with a push and a swing, returning the
// skier; its record holds the input and the state records.
std::unique_ptr<Skier> RecordRun(SkierWorld& w, int steps)
{
    w.race.track.root->UpdateTransformsAndBounds(0.0, true);
    std::unique_ptr<Skier> skier = w.NewRun();
    skier->StartPhysics();
    for (int i = 0; i < steps; ++i)
    {
        // The input is set before the step it belongs to. A run of 300 steps covers the indices 0
        // to 299, so it contains the push and its release at 150, but not the swing at 300.
        if (i == 0)
            skier->SetInput(2, 1);
        else if (i == 150)
            skier->SetInput(2, 0);
        else if (i == 300)
            skier->SetInput(0, 1);
        else if (i == 340)
            skier->SetInput(0, 0);
        skier->StepPhysics();
        TakeEvents(w.race);
    }
    return skier;
}

// A copy of the key-event stream with every text record passed through
// edit (record index, characters).
Pointer<KeyEventStream> EditedStream(const KeyEventStream& from,
                                      const std::function<void(int, Array<char>&)>& edit)
{
    Pointer<KeyEventStream> to(new KeyEventStream);
    // Stored records hold the steps since the record before, while the Add calls take a step
    // counted from the start, so the deltas are summed: 499 and 500 become 499 and 999. Key and
    // text records have separate chains of deltas, hence the second start from 0.
    int step = 0;
    for (int i = 0; i < from.GetKeyRecordCount(); ++i)
    {
        step += from.GetKeyRecord(i).delta;
        to->AddKeyEvent(step, from.GetKeyRecord(i).key, from.GetKeyRecord(i).pressed);
    }
    step = 0;
    for (int i = 0; i < from.GetTextRecordCount(); ++i)
    {
        step += from.GetTextRecord(i).delta;
        Array<char> characters = from.GetTextRecord(i).characters;
        edit(i, characters);
        to->AddTextEvent(step, characters);
    }
    return to;
}

// Replays the record to its end or the steps, answering the log text.
std::string Replay(SkierWorld& w, RaceData& record, int steps, std::unique_ptr<Skier>& replay)
{
    LogTesting::LogCapture log;
    const int oldLevel = AvatarLogCategory.GetLevel();
    AvatarLogCategory.SetLevel(3);
    replay = std::make_unique<Skier>(&w.race, &record, false);
    replay->StartPhysics();
    for (int i = 0; i < steps && replay->HasPhysics(); ++i)
        replay->StepPhysics();
    AvatarLogCategory.SetLevel(oldLevel);
    return Narrow(log.Text());
}

// A replay must reproduce the simulation bit by bit, so the state records are compared with
// memcmp, and the distance and top speed for equality without a tolerance.
TEST(SkierReplayTest, StateRecordsAreKeptEveryFiveHundredStepsAndReplayAlike)
{
    SkierWorld w;
    std::unique_ptr<Skier> live = RecordRun(w, 1000);
    const KeyEventStream& keys = *live->GetRecord()->mpKeyEvents;
    ASSERT_EQ(keys.GetTextRecordCount(), 2);
    // The records fall on steps 499 and 999, the last step of each block of 500 when counting from
    // 0.
    EXPECT_EQ(keys.GetTextRecord(0).delta, 499);
    EXPECT_EQ(keys.GetTextRecord(1).delta, 500);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(keys.GetTextRecord(i).characters.GetQuantity(), RigidBody::StateRecordSize);
    // Set by hand, since a record that is still running is replayed as an abandoned run and stops
    // where the record ends.
    live->GetRecord()->mStatus = RaceData::Finished;

    std::unique_ptr<Skier> replay;
    const std::string text = Replay(w, *live->GetRecord(), 1000, replay);
    EXPECT_EQ(text.find("PHYSICS ASYNCHRONOUS"), std::string::npos);
    const KeyEventStream& again = *replay->GetRecord()->mpKeyEvents;
    ASSERT_EQ(again.GetTextRecordCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const Array<char>& a = keys.GetTextRecord(i).characters;
        const Array<char>& b = again.GetTextRecord(i).characters;
        EXPECT_EQ(std::memcmp(a.GetArray(), b.GetArray(), static_cast<std::size_t>(a.GetQuantity())), 0);
    }
    EXPECT_EQ(replay->GetRecord()->mDistance, live->GetRecord()->mDistance);
    EXPECT_EQ(replay->GetRecord()->mTopSpeed, live->GetRecord()->mTopSpeed);
}

// A state record that differs is reported but not taken over; the replay goes on from its own
// state. 600 steps reach the record at 499 and end before the one at 999, so exactly one report is
// expected.
TEST(SkierReplayTest, ADamagedStateRecordIsOneMismatchAndTheRunGoesOn)
{
    SkierWorld w;
    std::unique_ptr<Skier> live = RecordRun(w, 1000);
    live->GetRecord()->mStatus = RaceData::Finished;
    // The first edit flips one bit. The second leaves the record one byte short of the 72 compared
    // below, so its size alone makes it a mismatch.
    const struct
    {
        const char* name;
        std::function<void(int, Array<char>&)> edit;
    } cases[] = {
        {"a flipped byte of the position", [](int i, Array<char>& c) { if (i == 0) c[40] ^= 0x01; }},
        {"71 bytes", [](int i, Array<char>& c) { if (i == 0) c.SetQuantity(71); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pointer<RaceData> record = live->GetRecord();
        // Keeps the recorded stream while the record points at the edited copy; it is put back
        // after the replay, so the next row starts from unaltered data.
        Pointer<KeyEventStream> original = record->mpKeyEvents;
        record->mpKeyEvents = EditedStream(*original, c.edit);
        std::unique_ptr<Skier> replay;
        const std::string text = Replay(w, *record, 600, replay);
        record->mpKeyEvents = original;
        EXPECT_EQ(Occurrences(text, "!!!!!!PHYSICS ASYNCHRONOUS!!!!!!"), 1);
        // The run went on as recorded.
        const Array<char>& a = original->GetTextRecord(0).characters;
        // The replay writes state records of its own. Its first one equals the live one, which
        // shows that the altered bytes did not reach the simulation.
        const Array<char>& b = replay->GetRecord()->mpKeyEvents->GetTextRecord(0).characters;
        EXPECT_EQ(std::memcmp(a.GetArray(), b.GetArray(), 72), 0);
    }
}

// The live run is left in the Running state after 300 steps. The replay may take up to 1000 but
// stops by itself after 301, one step past the recorded run, with the same final time and a single
// stop event.
TEST(SkierReplayTest, AnAbandonedRunStopsWhereItsRecordEnds)
{
    SkierWorld w;
    std::unique_ptr<Skier> live = RecordRun(w, 300);
    RaceData& record = *live->GetRecord();
    ASSERT_EQ(record.mStatus, RaceData::Running);
    // Counted while the live skier still exists; the replay has to bring the uses back to this
    // number. Clearing releaseCalls next leaves the list to the replay's own releases.
    const int usesBefore = w.race.gates[0].firstUses + w.race.gates[0].secondUses;
    w.race.releaseCalls.clear();
    std::unique_ptr<Skier> replay;
    const std::string text = Replay(w, record, 1000, replay);
    EXPECT_EQ(replay->GetRecord()->mStatus, RaceData::Stopped);
    EXPECT_FALSE(replay->HasPhysics());
    EXPECT_EQ(replay->GetRecord()->mFinalTime, record.mFinalTime);
    EXPECT_EQ(replay->GetWorld()->GetStepCount(), 301u);
    EXPECT_EQ(TakeEvents(w.race).stopped, 1);
    EXPECT_EQ(Occurrences(text, "|avatar|replay stopped"), 1);
    // The replay's own flags are given back, of every gate the second flag
    // first.
    EXPECT_EQ(w.race.gates[0].firstUses + w.race.gates[0].secondUses, usesBefore);
    std::vector<std::pair<int, bool>> expected;
    for (int g = 0; g < w.race.gates.GetQuantity(); ++g)
    {
        expected.emplace_back(g, false);
        expected.emplace_back(g, true);
    }
    ASSERT_GT(w.race.gates.GetQuantity(), 1);
    EXPECT_EQ(w.race.releaseCalls, expected);
}

} // namespace

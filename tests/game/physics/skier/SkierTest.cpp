/*
 * Runs a Skier on the generated test track and checks what can be read back from it: the bytes of
 * its main body, the controller's input bytes, the recorded key events, its position and its debug
 * lines. A SkierWorld supplies the race, the avatar settings and the player, and NewRun builds the
 * skier with a pointer to that race. The world is therefore declared before the skier, so that it
 * is destroyed after it. Some tests change the race once the skier exists and rely on the skier
 * looking at it again during the call.
 */
#include "game/physics/debug/PhysicsDebugDraw.h"
#include "game/physics/skier/SkierTestSupport.h"

#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/codec/Codecs.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/collision/BoxShape.h"
#include "game/physics/controller/SkierController.h"
#include "game/physics/world/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using namespace Fm3;
using SkierTesting::SkierWorld;

ByteArray StateOf(const RigidBody& body)
{
    ByteArray bytes;
    body.RecordState(bytes);
    return bytes;
}

// The quantities are compared before memcmp, which would otherwise read past the end of the
// shorter array. Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as
// different.
bool SameState(const RigidBody& a, const RigidBody& b)
{
    const ByteArray x = StateOf(a);
    const ByteArray y = StateOf(b);
    return x.GetQuantity() == y.GetQuantity() &&
           std::memcmp(x.GetArray(), y.GetArray(), static_cast<std::size_t>(x.GetQuantity())) == 0;
}

TEST(SkierTest, InputBetweenStepsIsRecordedWithTheNextStepAndReplayedThere)
{
    SkierWorld w;
    std::unique_ptr<Skier> live = w.NewRun();
    ASSERT_TRUE(live->IsSetUp());
    live->StartPhysics();
    for (int i = 0; i < 10; ++i)
        live->StepPhysics();
    // Steps 0 to 9 have run, so both inputs of this gap belong to step 10: the first is recorded
    // with a delta of 10, the second with 0.
    live->SetInput(1, 1);
    live->SetInput(9, 1); // no input byte, but kept in the record
    EXPECT_EQ(live->GetController()->steerRight, 1);
    for (int i = 0; i < 5; ++i)
        live->StepPhysics();
    live->SetInput(1, 0);
    live->SetInput(2, 1);
    for (int i = 0; i < 5; ++i)
        live->StepPhysics();

    // A delta counts the steps since the record before it, so adding them up gives the step: 10,
    // then 10 + 0 = 10, then 10 + 0 + 5 = 15.
    const KeyEventStream& keys = *live->GetRecord()->mpKeyEvents;
    ASSERT_EQ(keys.GetKeyRecordCount(), 4);
    EXPECT_EQ(keys.GetKeyRecord(0).delta, 10);
    EXPECT_EQ(keys.GetKeyRecord(0).key, 1);
    EXPECT_TRUE(keys.GetKeyRecord(0).pressed);
    EXPECT_EQ(keys.GetKeyRecord(1).delta, 0);
    EXPECT_EQ(keys.GetKeyRecord(1).key, 9);
    EXPECT_EQ(keys.GetKeyRecord(2).delta, 5);
    EXPECT_FALSE(keys.GetKeyRecord(2).pressed);

    // The replay shares the race but has its own controller and body. It gets no SetInput call, so
    // its input bytes have to come from the recorded events.
    Skier replay(&w.race, live->GetRecord(), false);
    ASSERT_TRUE(replay.IsSetUp());
    replay.StartPhysics();
    for (int i = 0; i < 10; ++i)
        replay.StepPhysics();
    EXPECT_EQ(replay.GetController()->steerRight, 0);
    replay.StepPhysics(); // step 10 takes the input
    EXPECT_EQ(replay.GetController()->steerRight, 1);
    // These four bring the replay to 15 finished steps, 0 to 14, so the second pair of inputs must
    // still be waiting.
    for (int i = 0; i < 4; ++i)
        replay.StepPhysics();
    EXPECT_EQ(replay.GetController()->accelerate, 0);
    replay.StepPhysics(); // step 15
    EXPECT_EQ(replay.GetController()->steerRight, 0);
    EXPECT_EQ(replay.GetController()->accelerate, 1);
    // Makes 20 steps in all, as many as the live run's 10 + 5 + 5; the two bodies can only match
    // at equal step counts.
    for (int i = 0; i < 4; ++i)
        replay.StepPhysics();
    EXPECT_TRUE(SameState(*live->GetMainBody(), *replay.GetMainBody()));
    // Replaying records nothing.
    EXPECT_EQ(replay.GetRecord()->mpKeyEvents->GetKeyRecordCount(), 0);
}

TEST(SkierTest, InputTypesZeroToFiveSetTheirInputBytesOnly)
{
    SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    SkierController& c = *skier->GetController();
    // The order is the mapping under test: a byte's place in this array is the input type that has
    // to set it.
    std::uint8_t* bytes[6] = {&c.steerLeft, &c.steerRight, &c.accelerate, &c.brake, &c.jump, &c.carve};
    // The types -1, 6 and 7 lie outside the array; no k equals them, so all six bytes have to stay
    // 0.
    for (int type = -1; type <= 7; ++type)
    {
        // Cleared each round, or the byte set for the previous type would still read 1 and fail
        // the check.
        for (std::uint8_t* byte : bytes)
            *byte = 0;
        Skier::ApplyInput(c, type, 1);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(*bytes[k], k == type ? 1 : 0) << "type " << type << ", byte " << k;
    }
}

TEST(SkierTest, StepsForTimeCountFromTheWorldsStart)
{
    SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    EXPECT_EQ(skier->GetStepForTime(1.0), 0); // not running yet
    w.race.raceClock = 3.0;
    skier->StartPhysics();
    // The clock value at StartPhysics is subtracted: only 0.0299 s have passed, which makes 2
    // steps due, not the many that 3.0299 s would ask for.
    EXPECT_EQ(skier->GetStepForTime(3.0 + 0.0299), 2);
    for (int i = 0; i < 3; ++i)
        skier->StepPhysics();
    // Three steps are done where two were due, and the answer is 0, not -1. A time before the
    // start gives 0 as well.
    EXPECT_EQ(skier->GetStepForTime(3.0 + 0.0299), 0);
    EXPECT_EQ(skier->GetStepForTime(1.0), 0);
    EXPECT_EQ(skier->GetWorld()->GetStepCount(), 3u);
}

TEST(SkierTest, SpeedIsSoftLimitedNear200KilometresAnHour)
{
    const struct
    {
        float metresPerSecond;
        int speed;
    } cases[] = {{10.0f, 9999}, {200.0f / 3.6f, 20437}, {60.0f, 6926}, {0.0f, 0}};
    // The results do not simply rise with the speed: 60 m/s, which is 216 km/h, gives less than 10
    // m/s does. They are compared as exact integers.
    for (const auto& c : cases)
        EXPECT_EQ(Avatar::SoftLimitedSpeed(c.metresPerSecond), c.speed) << c.metresPerSecond;

    SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    EXPECT_EQ(skier->GetSpeed(), 0); // standing at the start
}

TEST(SkierTest, ARecordWithoutPhysicsOnlyAnswersFromTheRecords)
{
    SkierWorld w;
    // The 2 and the 99 are read back at the end as race type and credit of the ghost's own record.
    Pointer<RaceData> recorded(new RaceData(w.player, 1, 0, 2, 99, 0));
    recorded->mFinalTime = 61234;
    recorded->mCheckpointTimes.Append(20000);
    recorded->mCheckpointTimes.Append(41000);
    recorded->mpKeyEvents->AddKeyEvent(0, 2, true);

    Skier ghost(&w.race, recorded, true);
    EXPECT_FALSE(ghost.IsSetUp());
    EXPECT_EQ(ghost.GetWorld(), nullptr);
    // Without physics the running calls have to pass without effect: the input is not even
    // recorded, as the count of 0 below shows.
    ghost.StartPhysics();
    ghost.SetInput(2, 1);
    for (int i = 0; i < 5; ++i)
        ghost.StepPhysics();
    ghost.Update(1.0);
    EXPECT_FALSE(ghost.HasPhysics());
    EXPECT_EQ(ghost.GetStepForTime(10.0), 0);
    EXPECT_EQ(ghost.GetPosition(), Vector3f::ZERO);
    EXPECT_EQ(ghost.GetVelocity(), Vector3f::ZERO);
    EXPECT_EQ(ghost.GetRecord()->mpKeyEvents->GetKeyRecordCount(), 0);
    EXPECT_EQ(ghost.GetCheckpointTime(-1), 0);
    EXPECT_EQ(ghost.GetRecordedCheckpointQuantity(), 2);
    EXPECT_EQ(ghost.GetRecordedCheckpointTime(1), 41000);
    // Two times were appended, so index 2 is one past the end and answers 0.
    EXPECT_EQ(ghost.GetRecordedCheckpointTime(2), 0);
    EXPECT_EQ(ghost.GetCheckpointQuantity(), 0);
    EXPECT_EQ(ghost.GetFinalTime(), 0);
    EXPECT_EQ(ghost.GetPlayerName(), u"tester");
    // The recorded run is a copy: the original stays untouched.
    EXPECT_NE(ghost.GetRecordedRecord(), recorded.Get());
    EXPECT_EQ(ghost.GetRecordedRecord()->mFinalTime, 61234);
    // GetRecord is the ghost's own, new record: its key events, checkpoints and final time are
    // empty, but credit and race type are taken over from the recorded run.
    EXPECT_EQ(ghost.GetRecord()->mCredit, 99);
    EXPECT_EQ(ghost.GetRecord()->mRaceType, 2);
}

TEST(SkierTest, StandsOnTheTrackAtTheStartDistance)
{
    SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    const Vector3f expected = w.race.trackCurve->GetPosition(5.0f);
    const Vector3f at = skier->GetPosition();
    EXPECT_NEAR(at.x, expected.x, 0.05f);
    EXPECT_NEAR(at.z, expected.z, 0.05f);
    // The height is taken at the skier's actual x and z, and may lie from 0.1 below the track to
    // 0.3 above it.
    EXPECT_NEAR(at.y, RaceTesting::TrackHeight(at.x, at.z) + 0.1f, 0.2f);
    // The seed is the credit, for which NewRun passes 7 by default.
    EXPECT_EQ(skier->GetController()->GetSeed(), 7);
    // The skier's node hangs under the scene's "skier" node.
    Pointer<Spatial> holder = w.race.sceneRoot->FindChild(String("skier"));
    ASSERT_NE(skier->GetSkierNode(), nullptr);
    EXPECT_EQ(skier->GetSkierNode()->GetParent(), holder ? holder.Get() : w.race.sceneRoot.Get());
    EXPECT_EQ(skier->GetModelNode()->GetName(), String("model"));
}

TEST(SkierTest, KeyKPlacesTheSkierAndKeyPTogglesDebugDrawing)
{
    SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    // The events share the second argument, 56, so only the character and the fourth argument, 1
    // for pressed and 0 for released, can tell them apart.
    KeyEvent k(0, 56, u'k', 1, MouseEvent(0.0f, 0.0f));
    KeyEvent released(0, 56, u'p', 0, MouseEvent(0.0f, 0.0f));
    KeyEvent p(0, 56, u'p', 1, MouseEvent(0.0f, 0.0f));
    skier->OnKeyEvent(released);
    EXPECT_FALSE(skier->IsDebugDrawing());
    ASSERT_NE(skier->GetDebugDraw(), nullptr);
    skier->Update(0.0);
    EXPECT_EQ(skier->GetDebugDraw()->GetLineCount(), 0);
    skier->OnKeyEvent(p);
    EXPECT_TRUE(skier->IsDebugDrawing());
    // While drawing, every update redraws the bodies near the camera under the scene.
    skier->Update(0.01);
    const int lines = skier->GetDebugDraw()->GetLineCount();
    EXPECT_GT(lines, 0);
    EXPECT_EQ(skier->GetDebugDraw()->GetRoot()->GetParent(), w.race.sceneRoot.Get());
    // Switching it off takes the lines away at once.
    skier->OnKeyEvent(p);
    EXPECT_FALSE(skier->IsDebugDrawing());
    // No Update runs between the key and this check, so the key handler itself has to clear the
    // lines.
    EXPECT_EQ(skier->GetDebugDraw()->GetLineCount(), 0);
    skier->OnKeyEvent(p);
    skier->OnKeyEvent(k);
    const Vector3f at = skier->GetPosition();
    EXPECT_NEAR(at.x, 0.0f, 0.05f);
    EXPECT_NEAR(at.z, -5.0f, 0.05f);
}

TEST(SkierTest, BeamToWithoutCheckpointsOrTrackLengthDoesNothing)
{
    SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    const Vector3f before = skier->GetPosition();
    w.race.checkpointDistances.SetQuantity(0);
    skier->BeamTo();
    EXPECT_EQ(skier->GetPosition(), before);
    // A curve of no length.
    w.race.checkpointDistances.Append(60);
    Pointer<SegmentedCurvef> empty(new SegmentedCurvef);
    w.race.trackCurve = empty;
    skier->BeamTo();
    EXPECT_EQ(skier->GetPosition(), before);
}

TEST(SkierTest, BeamToPutsTheSkierJustBeforeTheNextCheckpoint)
{
    SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    skier->BeamTo();
    // Turns the position back into a distance along the curve; 59.9 is expected, with 0.2 of play
    // either way.
    EXPECT_NEAR(w.race.trackCurve->GetNearestDistance(skier->GetPosition(), false), 60.0f - 0.1f, 0.2f);
}

} // namespace

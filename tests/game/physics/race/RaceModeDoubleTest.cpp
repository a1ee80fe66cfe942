/*
 * Exercises RaceModeDouble over its generated track: what the constructor fills in, the gate-flag
 * use counts, spline lookup and the queue of posted events. Each test builds a race of its own, so
 * nothing carries over between them. The flag tests acquire and release in pairs and compare three
 * things that must stay in step: the count in the gate, the culling of the static flag and the
 * slot below dynamicFlags. The event test follows ownership from PostEvent through TakeEvents to
 * the caller and back. The last test looks at RaceStoppedEvent without a race.
 */
#include "game/physics/race/RaceModeDouble.h"

#include "engine/foundation/LineCapture.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/record/RaceData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Fm3;
using RaceTesting::RaceModeDouble;
using RaceTesting::TrackLayout;

namespace
{

// The returned pointer holds a reference of its own, so a copy outlives its removal from the slot
// and can still be compared afterwards.
Pointer<Node> NewFlagCopy()
{
    return Pointer<Node>(new Node());
}

} // namespace

TEST(RaceModeDoubleTest, TheGeneratedTrackFillsTheMembersASkierReads)
{
    RaceModeDouble race;
    RaceModeInterface& mode = race;
    ASSERT_NE(mode.terrain, nullptr);
    Vector3f normal;
    int id = -1;
    const float height = mode.terrain->HeightAt(Vector3f(1.0f, 100.0f, 50.0f), normal, id, true);
    // The sample starts at y = 100, far above the slope. The tolerance leaves room for the
    // difference between the terrain's surface and the height function.
    EXPECT_NEAR(height, RaceTesting::TrackHeight(1.0f, 50.0f), 0.05f);
    EXPECT_GT(normal.y, 0.9f);
    // "worldShape" is part of the terrain too.
    EXPECT_EQ(mode.terrain->HeightAt(Vector3f(-25.0f, 100.0f, 2.0f), normal, id, true), 1.0f);

    ASSERT_NE(mode.trackCurve.Get(), nullptr);
    EXPECT_GT(mode.trackCurve->GetTotalLength(), 190.0f);
    EXPECT_EQ(mode.trackStart, mode.trackCurve->GetPosition(0.0f));
    ASSERT_EQ(mode.checkpointDistances.GetQuantity(), 3);
    EXPECT_EQ(mode.checkpointDistances[2], 180);
    EXPECT_EQ(mode.startDistance, 5000);
    EXPECT_EQ(mode.sceneRoot->FindChild("dynamic_flags").Get(), race.dynamicFlags.Get());
    ASSERT_NE(mode.skierLight.Get(), nullptr);
    EXPECT_EQ(mode.skierLight->GetName(), String("skierlight"));
    ASSERT_EQ(mode.cameraZones.GetQuantity(), 1);
    EXPECT_EQ(mode.cameraZones[0]->GetName(), String("start"));
    EXPECT_EQ(mode.gates.GetQuantity(), 3);
    EXPECT_EQ(mode.featureMap, nullptr);
    EXPECT_EQ(mode.snowSpraySystem, nullptr);
}

TEST(RaceModeDoubleTest, AcquireAndReleaseKeepTheGateFlagsInStep)
{
    // Slots hold the first flags of the three gates and then the second flags, so a second flag
    // sits at gate + 3: gate 1 gives slot 4. Indexes are clamped before that: -5 becomes gate 0,
    // and 99 becomes gate 2, whose second flag is in slot 5.
    const struct
    {
        const char* what;
        int gateIndex;
        bool first;
        int gate; // after clamping
        int slot;
    } cases[] = {
        {"first flag", 1, true, 1, 1},
        {"second flag", 1, false, 1, 4},
        {"below the list", -5, true, 0, 0},
        {"past the list", 99, false, 2, 5},
    };
    for (const auto& c : cases)
    {
        RaceModeDouble race;
        FlagGate& gate = race.gates[c.gate];
        Node* staticFlag = c.first ? gate.firstFlag.Get() : gate.secondFlag.Get();
        // A reference, so that each check below reads the gate's current count.
        const int& uses = c.first ? gate.firstUses : gate.secondUses;
        Pointer<Node> copy = NewFlagCopy();
        Pointer<Node> other = NewFlagCopy();

        race.AcquireGateFlag(c.gateIndex, c.first, copy);
        EXPECT_EQ(uses, 1) << c.what;
        EXPECT_TRUE(staticFlag->forceCull) << c.what;
        EXPECT_EQ(race.dynamicFlags->GetChild(c.slot).Get(), copy.Get()) << c.what;
        EXPECT_EQ(copy->GetParent(), race.dynamicFlags.Get()) << c.what;
        // A second skier's copy takes the slot; the flag has two users.
        race.AcquireGateFlag(c.gateIndex, c.first, other);
        EXPECT_EQ(uses, 2) << c.what;
        EXPECT_EQ(race.dynamicFlags->GetChild(c.slot).Get(), other.Get()) << c.what;

        // One user is left after this release, so the static flag must stay hidden and the slot
        // filled; the release that brings the count to 0 undoes both.
        race.ReleaseGateFlag(c.gateIndex, c.first);
        EXPECT_EQ(uses, 1) << c.what;
        EXPECT_TRUE(staticFlag->forceCull) << c.what;
        EXPECT_EQ(race.dynamicFlags->GetChild(c.slot).Get(), other.Get()) << c.what;
        race.ReleaseGateFlag(c.gateIndex, c.first);
        EXPECT_EQ(uses, 0) << c.what;
        EXPECT_FALSE(staticFlag->forceCull) << c.what;
        EXPECT_EQ(race.dynamicFlags->GetChild(c.slot).Get(), nullptr) << c.what;
        // Nothing more to release.
        race.ReleaseGateFlag(c.gateIndex, c.first);
        // The count stops at 0; at -1 the next acquire would bring it to 0 and not 1.
        EXPECT_EQ(uses, 0) << c.what;
        EXPECT_EQ(race.dynamicFlags->GetUsedChildCount(), 0) << c.what;
    }
}

TEST(RaceModeDoubleTest, ARaceWithoutGatesIgnoresGateFlags)
{
    TrackLayout layout;
    // Without gates there is no index to clamp to, so both calls must return without touching the
    // slots or the copy.
    layout.gateCount = 0;
    RaceModeDouble race(layout);
    Pointer<Node> copy = NewFlagCopy();
    race.AcquireGateFlag(0, true, copy);
    race.ReleaseGateFlag(0, true);
    EXPECT_EQ(race.dynamicFlags->GetUsedChildCount(), 0);
    EXPECT_EQ(copy->GetParent(), nullptr);
}

TEST(RaceModeDoubleTest, FindSplineFindsCurvesByNameAndLogsMissingOnes)
{
    RaceModeDouble race;
    LineCapture log;
    EXPECT_EQ(race.FindSpline("trackCurveShape"), race.trackCurve.Get());
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(race.FindSpline("finish_curveShape1"), nullptr);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"spline finish_curveShape1 not found"});
}

TEST(RaceModeDoubleTest, PostedEventsWaitInOrderAndBelongToTheRaceMode)
{
    // The events refer to the record itself, so it is declared before the race: locals are
    // destroyed in reverse order, and the race deletes its leftover event while the record still
    // exists.
    Pointer<PlayerData> player(new PlayerData());
    Pointer<RaceData> record(new RaceData(player, 1, 0, 0, 7, 0));
    RaceModeDouble race;
    auto* checkpoint = new RaceCheckpointEvent(0, nullptr);
    auto* stopped = new RaceStoppedEvent(nullptr, *record);
    race.PostEvent(checkpoint);
    race.PostEvent(stopped);
    ASSERT_EQ(race.pending.GetQuantity(), 2);
    EXPECT_EQ(race.pending[0], checkpoint);
    EXPECT_EQ(race.pending[1], stopped);
    // One more left pending is deleted with the race mode.
    race.PostEvent(new RaceStoppedEvent(nullptr, *record));
    Array<Event*> taken = race.TakeEvents();
    EXPECT_EQ(taken.GetQuantity(), 3);
    EXPECT_EQ(race.pending.GetQuantity(), 0);
    // After TakeEvents the caller owns the events. Two are deleted here and the third is posted
    // again, which leaves its deletion to the race's destructor.
    delete taken[0];
    delete taken[1];
    race.PostEvent(taken[2]);
}

TEST(RaceStoppedEventTest, CarriesTheRacerAndItsRunRecordWithoutTargets)
{
    Pointer<PlayerData> player(new PlayerData());
    Pointer<RaceData> record(new RaceData(player, 1, 0, 0, 7, 0));
    // A made-up address that is compared but not dereferenced.
    Avatar* racer = reinterpret_cast<Avatar*>(static_cast<std::uintptr_t>(0x1000));
    const RaceStoppedEvent event(racer, *record);
    EXPECT_EQ(event.mpRacer, racer);
    EXPECT_EQ(&event.mRunRecord, record.Get());
    EXPECT_EQ(event.mpTargetMode, nullptr);
    EXPECT_EQ(event.mpTargetState, nullptr);
    EXPECT_EQ(event.GetType(), &RaceStoppedEvent::ClassType());
    EXPECT_EQ(FindRtti(String("RaceStoppedEvent")), &RaceStoppedEvent::ClassType());
    EXPECT_STREQ(RaceStoppedEvent::ClassType().GetBase()->GetName(), "Fm3.Event");
}

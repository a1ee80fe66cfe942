// The ghost queue (order, front insertion, refusal of other tracks and race
// types, the recorded runs queued again) and the racers made from it: with
// or without physics, and at the volume of the moment.

#include "engine/foundation/LineCapture.h"
#include "game/race/RaceTestSupport.h"

#include "engine/foundation/input/KeyEventStream.h"
#include "game/physics/skier/Skier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RaceTesting;

namespace
{

// The tests look for this text in the captured log to tell a refusal over track or race type from
// one without a word, so it has to match what the mode logs.
const char* const Incompatible = "incompatible ghost, trackid or racetype differs";

// A race mode whose racers from recorded runs are fake ones, each noting
// the run and the physics choice it was made with.
class GhostRaceMode : public RaceMode
{
public:
    explicit GhostRaceMode(Journal* journal) : journal(journal)
    {
        // AddGhost compares a run's track and race type with these two: Run(7, 1) fits, while
        // Run(8, 1) and Run(7, 2) get in only by force.
        trackId = 7;
        raceType = 1;
    }

    void EnterFirstState() override {}
    Fm3::Avatar* CreateSkierFromRaceData(RaceData* raceData, bool noPhysics) override
    {
        // Noted before the failure check, so a run whose racer cannot be made is still listed in
        // made.
        made.push_back(Made{raceData, noPhysics});
        if (failing == raceData)
            return nullptr;
        // The number counts attempts, not racers: when the second of three runs fails, the racers
        // are called ghost1 and ghost3.
        auto* racer = new FakeRacer(this, "ghost" + std::to_string(made.size()), journal);
        return EnterNewRacer(racer);
    }

    struct Made
    {
        // A plain pointer for comparing addresses; it does not keep the run alive.
        RaceData* run;
        bool noPhysics;
    };
    Journal* journal;
    std::vector<Made> made;
    // The run for which CreateSkierFromRaceData gives back null. Left at null, it matches no real
    // run and every racer is made.
    RaceData* failing = nullptr;
};

class RaceModeGhostTest : public ::testing::Test, public RaceFixtureBase
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a fixture that did
    // not start.
    void SetUp() override { ASSERT_TRUE(started); }

    // Makes a run without a player that differs from others only in track and race type, the two
    // values AddGhost checks. Weather, credit and best time stay 0.
    static Fm3::Pointer<RaceData> Run(int track, int raceType)
    {
        return Fm3::Pointer<RaceData>(new RaceData(nullptr, track, 0, raceType, 0, 0));
    }

    // Copies the queue by index, so a gap shows up as a null entry at its place instead of
    // shortening the list.
    static std::vector<RaceData*> Queue(const RaceMode& mode)
    {
        std::vector<RaceData*> queue;
        for (int i = 0; i < mode.GetGhostCount(); ++i)
            queue.push_back(mode.GetGhost(i));
        return queue;
    }
};

} // namespace

TEST_F(RaceModeGhostTest, OnlyRunsOfTheTrackAndRaceTypeAreQueuedUnlessForced)
{
    struct AddCase
    {
        const char* what;
        int track;
        int raceType;
        bool force;
        bool accepted;
    };
    const AddCase cases[] = {
        {"same track and race type", 7, 1, false, true},
        {"another track", 8, 1, false, false},
        {"another race type", 7, 2, false, false},
        {"another track, forced", 8, 2, true, true},
    };
    for (const AddCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        GhostRaceMode mode(&journal);
        // With a fitting run already queued, a refusal has to leave the queue as it was and an
        // accepted run has to go behind the first.
        const Fm3::Pointer<RaceData> queued = Run(7, 1);
        ASSERT_TRUE(mode.AddGhost(queued, false));
        const Fm3::Pointer<RaceData> run = Run(c.track, c.raceType);
        // The capture starts after the first AddGhost, so the lines checked below come from the
        // second call alone.
        LineCapture log;
        EXPECT_EQ(mode.AddGhost(run, c.force), c.accepted);
        // The forced case counts here too: a run let in by force must not log the mismatch.
        EXPECT_EQ(log.Contains(Incompatible), !c.accepted);
        const std::vector<RaceData*> expected =
            c.accepted ? std::vector<RaceData*>{queued, run} : std::vector<RaceData*>{queued};
        EXPECT_EQ(Queue(mode), expected);
    }

    GhostRaceMode mode(&journal);
    LineCapture log;
    // Force overrides the track and race type check but not a missing run, which is turned down
    // without a log line.
    EXPECT_FALSE(mode.AddGhost(nullptr, true));
    EXPECT_EQ(mode.GetGhostCount(), 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RaceModeGhostTest, AddGhostFirstPutsTheRunInFront)
{
    GhostRaceMode mode(&journal);
    // The first three fit the mode, and the one on track 9 does not. The queue grows from a to a,
    // b and then to c, a, b.
    const Fm3::Pointer<RaceData> a = Run(7, 1), b = Run(7, 1), c = Run(7, 1), other = Run(9, 1);
    ASSERT_TRUE(mode.AddGhostFirst(a));
    ASSERT_TRUE(mode.AddGhost(b, false));
    ASSERT_TRUE(mode.AddGhostFirst(c));
    EXPECT_EQ(Queue(mode), (std::vector<RaceData*>{c, a, b}));

    LineCapture log;
    EXPECT_FALSE(mode.AddGhostFirst(other));
    EXPECT_TRUE(log.Contains(Incompatible));
    EXPECT_EQ(Queue(mode), (std::vector<RaceData*>{c, a, b}));
    // Three entries have the indices 0 to 2; an index past either end gives null.
    EXPECT_FALSE(mode.GetGhost(3));
    EXPECT_FALSE(mode.GetGhost(-1));

    // The TV pair: the queue holds the two runs it accepts, in order.
    mode.ReplaceGhosts(b, other);
    // The old c, a, b are dropped first. Then b is taken and the run of track 9 refused, so one
    // entry remains, not two.
    EXPECT_EQ(Queue(mode), (std::vector<RaceData*>{b}));
    mode.ReplaceGhosts(c, a);
    EXPECT_EQ(Queue(mode), (std::vector<RaceData*>{c, a}));
    mode.ClearGhosts();
    EXPECT_EQ(mode.GetGhostCount(), 0);
}

TEST_F(RaceModeGhostTest, TheRacersRecordedRunsAreQueuedAgainAndAMissingOneIsSkipped)
{
    GhostRaceMode mode(&journal);
    auto add = [&](const char* name, bool recorded)
    {
        auto* racer = new FakeRacer(&mode, name, &journal);
        if (recorded)
            racer->SetRecorded(1000);
        mode.AddAvatar(racer);
        return racer;
    };
    FakeRacer* a = add("a", true);
    add("b", false);
    FakeRacer* c = add("c", true);
    mode.SetFocusAvatar(c);
    // Both addresses are taken while the racers exist, because they are compared again after the
    // racers have been removed.
    RaceData* runA = a->GetRecordedRecord();
    RaceData* runC = c->GetRecordedRecord();

    mode.QueueRecordedRuns(true);
    // With true the focus racer c is left out. The racer b has no recorded run and leaves a null
    // entry, so the queue has two entries, not one.
    EXPECT_EQ(Queue(mode), (std::vector<RaceData*>{runA, nullptr}));
    // Only into an empty queue.
    mode.QueueRecordedRuns(false);
    // This call would queue three entries, so a count of 2 shows that the filled queue was left
    // alone.
    EXPECT_EQ(mode.GetGhostCount(), 2);
    mode.ClearGhosts();
    mode.QueueRecordedRuns(false);
    EXPECT_EQ(Queue(mode), (std::vector<RaceData*>{runA, nullptr, runC}));

    // The runs outlive their racers in the queue; the gap is logged and
    // skipped.
    mode.RemoveAllAvatars();
    LineCapture log;
    // A gap does not count as a failure: the result is still true, and no racer is asked for in
    // its place, so made holds two entries for a queue of three.
    EXPECT_TRUE(mode.CreateGhostAvatars(false));
    EXPECT_TRUE(log.Contains("CreateGhostAvatars: NULL Racedata for ghost 1")) << log.Lines().size();
    ASSERT_EQ(mode.made.size(), 2u);
    EXPECT_EQ(mode.made[0].run, runA);
    EXPECT_EQ(mode.made[1].run, runC);
    EXPECT_EQ(mode.GetAvatarCount(), 2);
    EXPECT_EQ(mode.GetGhostCount(), 0);

    // Nothing to queue without racers.
    mode.RemoveAllAvatars();
    mode.QueueRecordedRuns(false);
    EXPECT_EQ(mode.GetGhostCount(), 0);
}

TEST_F(RaceModeGhostTest, HiddenGhostsAfterTheFirstRaceWithoutPhysicsOutsideVideos)
{
    struct PhysicsCase
    {
        const char* what;
        bool showGhosts;
        bool video;
        bool noPhysics;
        // Whether the racer of each queued run is made without physics.
        std::vector<bool> expected;
    };
    // A racer goes without physics if the caller asks for it, or if ghosts are hidden, no video
    // runs and it is not the first in the queue. In the first row that gives false for run 0 and
    // true for runs 1 and 2.
    const PhysicsCase cases[] = {
        {"hidden, replay restart", false, false, false, {false, true, true}},
        {"hidden, video", false, true, false, {false, false, false}},
        {"hidden, live countdown", false, false, true, {true, true, true}},
        {"hidden, video, live countdown", false, true, true, {true, true, true}},
        {"shown", true, false, false, {false, false, false}},
    };
    for (const PhysicsCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.showGhosts = c.showGhosts;
        GhostRaceMode mode(&journal);
        mode.videoMode = c.video ? 1 : 0;
        const Fm3::Pointer<RaceData> runs[] = {Run(7, 1), Run(7, 1), Run(7, 1)};
        for (const auto& run : runs)
            ASSERT_TRUE(mode.AddGhost(run, false));
        EXPECT_TRUE(mode.CreateGhostAvatars(c.noPhysics));
        std::vector<bool> made;
        for (const auto& m : mode.made)
            made.push_back(m.noPhysics);
        EXPECT_EQ(made, c.expected);
        // The physics choice changes neither how many racers are made nor that the queue is used
        // up.
        EXPECT_EQ(mode.GetAvatarCount(), 3);
        EXPECT_EQ(mode.GetGhostCount(), 0);
    }
}

TEST_F(RaceModeGhostTest, AFailedRacerFailsTheCreationButTheRestAreMade)
{
    GhostRaceMode mode(&journal);
    const Fm3::Pointer<RaceData> a = Run(7, 1), b = Run(7, 1), c = Run(7, 1);
    for (RaceData* run : {a.Get(), b.Get(), c.Get()})
        ASSERT_TRUE(mode.AddGhost(run, false));
    mode.failing = b;
    // The failure of b, in the middle, makes the result false but does not stop the loop: c still
    // gets its racer, and the failed run leaves the queue like the others.
    EXPECT_FALSE(mode.CreateGhostAvatars(false));
    EXPECT_EQ(mode.made.size(), 3u);
    EXPECT_EQ(mode.GetAvatarCount(), 2);
    EXPECT_EQ(mode.GetGhostCount(), 0);
}

TEST_F(RaceModeGhostTest, ANewRacerIsSilentWhileTheRaceIsPaused)
{
    host.avatarVolume = 0.6f;
    for (const bool paused : {false, true})
    {
        SCOPED_TRACE(paused ? "paused" : "running");
        GhostRaceMode mode(&journal);
        mode.paused = paused ? 1 : 0;
        const Fm3::Pointer<RaceData> run = Run(7, 1);
        ASSERT_TRUE(mode.AddGhost(run, false));
        ASSERT_TRUE(mode.CreateGhostAvatars(false));
        // The cast holds because GhostRaceMode makes nothing but FakeRacers.
        auto* racer = static_cast<FakeRacer*>(mode.GetAvatar(0));
        ASSERT_NE(racer, nullptr);
        // The volume is set while the racer is being made: 0 in a paused race, otherwise the
        // host's 0.6.
        EXPECT_FLOAT_EQ(racer->soundVolume, paused ? 0.0f : 0.6f);
    }
}

TEST_F(RaceModeGhostTest, TheSkiersAreMadeFromTheRunOrForANewRunOnTheTrack)
{
    // The copy of the run goes through the stream.
    PlayerData::InitializeFactory();
    RaceData::InitializeFactory();
    Fm3::KeyEventStream::InitializeFactory();
    // GhostRaceMode would replace CreateSkierFromRaceData with its fake, so this test uses the
    // mode that makes real skiers.
    TestRaceMode mode(&journal);
    mode.trackId = 7;
    mode.weather = 4;
    Fm3::Pointer<PlayerData> player(new PlayerData);
    const Fm3::Pointer<RaceData> run(new RaceData(player, 7, 4, 1, 55, 60000));
    // The final time is not a constructor argument. Finding 61000 in an object at another address
    // shows that the run was copied with its values.
    run->mFinalTime = 61000;

    // A ghost without physics holds a copy of the run and a new record of
    // the copy's player, track and values.
    Fm3::Avatar* ghost = mode.CreateSkierFromRaceData(run, true);
    ASSERT_NE(ghost, nullptr);
    EXPECT_NE(dynamic_cast<Fm3::Skier*>(ghost), nullptr);
    EXPECT_EQ(mode.GetAvatar(0), ghost);
    EXPECT_FALSE(ghost->HasPhysics());
    ASSERT_NE(ghost->GetRecordedRecord(), nullptr);
    EXPECT_NE(ghost->GetRecordedRecord(), run.Get());
    EXPECT_EQ(ghost->GetRecordedRecord()->mFinalTime, 61000);
    ASSERT_NE(ghost->GetRecord(), nullptr);
    EXPECT_EQ(ghost->GetRecord()->mpPlayerData.Get(), ghost->GetRecordedRecord()->mpPlayerData.Get());
    EXPECT_EQ(ghost->GetRecord()->mTrackId, 7);
    EXPECT_EQ(ghost->GetRecord()->mCredit, 55);
    // The new record starts as a run under way, separate from the recorded one that the ghost
    // replays.
    EXPECT_EQ(ghost->GetRecord()->mStatus, RaceData::Running);

    // The player's racer runs on the mode's track and weather.
    Fm3::Avatar* own = mode.CreatePlayerSkier(player, 2, 77, 50000);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(mode.GetAvatar(1), own);
    // A new run has nothing to replay. Track and weather come from the mode, while race type 2,
    // credit 77 and best time 50000 come from the call.
    EXPECT_EQ(own->GetRecordedRecord(), nullptr);
    ASSERT_NE(own->GetRecord(), nullptr);
    EXPECT_EQ(own->GetRecord()->mTrackId, 7);
    EXPECT_EQ(own->GetRecord()->mWeatherId, 4);
    EXPECT_EQ(own->GetRecord()->mRaceType, 2);
    EXPECT_EQ(own->GetRecord()->mCredit, 77);
    EXPECT_EQ(own->GetRecord()->mBestTime, 50000);
}

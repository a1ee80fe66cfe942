// The run of a live race: the online time shown below 120 s and the run
// disqualified when it is over, the comparison racer and the step-time
// histories on entry, the checkpoint time, the own skier's stop (to the
// disqualification, the sending of the run or the training result, with
// the statistics and the kept training run), the finish lines' comparison
// and Escape to the pause menu.

#include "game/race/live/run/LiveRunSupport.h"

#include "engine/services/sound/Channel2d.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/race/live/StateRaceLiveDisqualified.h"
#include "game/race/live/StateRaceLiveRacing.h"
#include "game/race/live/StateRaceLiveStarting.h"

#include <cstdint>
#include <limits>

using namespace LiveRunTesting;

namespace LiveRacingTesting
{

class LiveRacingTest : public LiveRunFixture
{
protected:
    // A run of that race type from the countdown to racing, against a ghost
    // replaying a run with these checkpoint times and final time (none
    // without times).
    void StartRun(int raceType, const std::vector<int>& ghostTimes = {}, int ghostFinal = 0)
    {
        MakeMode(raceType);
        if (raceType != RaceLiveMode::Training)
        {
            live->ghostRows.Append(Fm3::GhostListEntry{1, u"Rival", 61000, 0.0f, 0});
            live->ghostRows.Append(Fm3::GhostListEntry{5, u"Annie", 65000, 6.5f, 0});
            live->SetOnlineDeadline(5000.0, 77);
        }
        // The training ghost is the profile's kept run.
        if ((ghostTimes.size() > 0 || ghostFinal > 0) && raceType == RaceLiveMode::Training)
            ProfileConfig::SetTrainingRace(
                profile, 7, 2,
                Fm3::String(
                    LiveRunText(LiveRunRecord("Rival", raceType, 2, ghostTimes, ghostFinal)).c_str()));
        else if (ghostTimes.size() > 0 || ghostFinal > 0)
            live->AddGhost(LiveRunRecord("Rival", raceType, 2, ghostTimes, ghostFinal), false);
        Enter<StateRaceLiveStarting>();
        system.keysDown[AccelerateKey] = true;
        Top<StateRaceLiveStarting>()->Update(0.02);
        ASSERT_EQ(TopName(), "StateRaceLiveRacing");
        racing = Top<StateRaceLiveRacing>();
    }

    // The own skier stops with these checkpoint times, final time and status.
    void Stop(const std::vector<int>& times, int finalTime, RaceData::RunStatus status)
    {
        RaceData* record = live->own->GetRecord();
        for (int t : times)
            record->mCheckpointTimes.Append(t);
        record->mFinalTime = finalTime;
        record->mStatus = status;
        live->own->runTime = finalTime;
        RaceStoppedEvent stopped(live->own, *record);
        live->OnEvent(&stopped);
    }

    StateRaceLiveRacing* racing = nullptr;
};

} // namespace LiveRacingTesting

using namespace LiveRacingTesting;

TEST_F(LiveRacingTest, EveryEntryComparesWithRacerOneAndEmptiesTheStepTimes)
{
    StartRun(RaceLiveMode::Qualification, {20000}, 61000);
    EXPECT_EQ(racing->mpComparison, live->GetAvatar(1));
    EXPECT_EQ(live->GetFrameTimes().GetQuantity(), 0);
    live->GetFrameTimes().Append(0.02f);
    live->GetStepTimes().Append(0.002f);
    // Escape pauses; going on racing starts the histories afresh.
    Key(KeyEscape);
    EXPECT_EQ(TopName(), "StateRaceLivePaused");
    EXPECT_EQ(live->paused, 1);
    Key(KeyEscape);
    EXPECT_EQ(TopName(), "StateRaceLiveRacing");
    EXPECT_EQ(live->paused, 0);
    EXPECT_EQ(live->GetFrameTimes().GetQuantity(), 0);
    EXPECT_EQ(live->GetStepTimes().GetQuantity(), 0);
    // The deadline survives the pause.
    EXPECT_EQ(racing->deadline, 1660);

    // Without a second racer there is no comparison.
    live->CloseHudElements();
    live.reset();
    StartRun(RaceLiveMode::Training);
    EXPECT_EQ(racing->mpComparison, nullptr);
}

TEST_F(LiveRacingTest, TheOwnCheckpointNotesTheRunTimeOthersDoNot)
{
    StartRun(RaceLiveMode::Qualification, {20000}, 61000);
    live->own->runTime = 23456;
    RaceCheckpointEvent ghostCheckpoint(0, live->GetAvatar(1));
    live->OnEvent(&ghostCheckpoint);
    EXPECT_EQ(racing->checkpointTime, 0);
    RaceCheckpointEvent ownCheckpoint(0, live->own);
    live->OnEvent(&ownCheckpoint);
    EXPECT_EQ(racing->checkpointTime, 23456);
}

TEST_F(LiveRacingTest, TheOnlineTimeShowsBelow120SecondsAndRunningOutDisqualifies)
{
    StartRun(RaceLiveMode::Qualification);
    live->CreateHudLayout(2, true);
    GuiFrame();
    // Not made (so never seen) while more than 120 s are left.
    EXPECT_EQ(live->mpOnlineTimeHud, nullptr);
    auto onlineTime = [&] { return dynamic_cast<Fm3::GuiDialog*>(live->mpOnlineTimeHud); };
    struct Case
    {
        double now;
        bool shown;
        const char* text; // null: no element yet
    } cases[] = {
        {1660.0 - 150.0, false, nullptr},
        {1660.0 - 119.0, true, " 1:59"},
        {1660.0 - 150.0, false, " 2:30"},
        {1660.0 - 0.5, true, " 0:00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.now);
        application.SetTime(c.now);
        racing->Update(0.02);
        GuiFrame();
        ASSERT_EQ(onlineTime() != nullptr, c.text != nullptr);
        if (c.text)
        {
            EXPECT_EQ(!onlineTime()->IsHidden(), c.shown);
            EXPECT_EQ(DialogText(onlineTime(), "time"), c.text);
        }
        EXPECT_EQ(TopName(), "StateRaceLiveRacing");
    }
    // The keys are polled every frame.
    EXPECT_GE(live->polls, 4);

    application.SetTime(1661.0);
    racing->Update(0.02);
    EXPECT_EQ(DialogText(onlineTime(), "time"), "Timed out");
    EXPECT_EQ(TopName(), "StateRaceLiveDisqualified");
    GuiFrame();
    EXPECT_EQ(DialogText(Top<StateRaceLiveDisqualified>()->GetDialog(), "title"),
              GuiText("message_passed_timeout"));
}

TEST_F(LiveRacingTest, TheCountdownTimesOutTooButLeavesTheVisibilityAlone)
{
    MakeMode(RaceLiveMode::Qualification);
    live->SetOnlineDeadline(100.0, 77);
    Enter<StateRaceLiveStarting>();
    auto* countdown = Top<StateRaceLiveStarting>();
    EXPECT_EQ(countdown->deadline, 1100);
    // The online time element is made by a racing layout and hidden again.
    live->CreateHudLayout(2, false);
    GuiFrame();
    live->CreateHudLayout(1, false);
    GuiFrame();
    auto* onlineTime = dynamic_cast<Fm3::GuiDialog*>(live->mpOnlineTimeHud);
    ASSERT_NE(onlineTime, nullptr);
    ASSERT_TRUE(onlineTime->IsHidden());
    application.SetTime(1099.5);
    countdown->Update(0.02);
    EXPECT_EQ(DialogText(onlineTime, "time"), " 0:00");
    EXPECT_TRUE(onlineTime->IsHidden());
    EXPECT_EQ(TopName(), "StateRaceLiveStarting");
    application.SetTime(1101.0);
    countdown->Update(0.02);
    EXPECT_EQ(TopName(), "StateRaceLiveDisqualified");
    EXPECT_EQ(DialogText(Top<StateRaceLiveDisqualified>()->GetDialog(), "title"),
              GuiText("message_passed_timeout"));
}

TEST_F(LiveRacingTest, ADisqualifiedOwnRunCountsAndGoesToTheDisqualification)
{
    StartRun(RaceLiveMode::Training);
    Stop({30000}, 40000, RaceData::Out);
    EXPECT_EQ(TopName(), "StateRaceLiveDisqualified");
    EXPECT_EQ(live->GetHudLayout(), 0);
    ASSERT_EQ(host.playStatistics.size(), 1u);
    EXPECT_EQ(host.playStatistics[0].finishes, 0);
    EXPECT_EQ(host.playStatistics[0].mode, 1);
    // The run got further than none: the profile keeps it.
    Fm3::String kept;
    EXPECT_TRUE(ProfileConfig::GetTrainingRace(profile, 7, 2, kept));
}

TEST_F(LiveRacingTest, AFinishedRunShowsTheFinishLinesAndGoesOnToSendingOrTheResult)
{
    struct Case
    {
        int raceType;
        const char* next;
        bool keptInProfile;
    } cases[] = {
        {RaceLiveMode::Qualification, "StateRaceLiveSendGame", false},
        {RaceLiveMode::Training, "StateRaceLiveFinished", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.next);
        host.playStatistics.clear();
        ProfileConfig::RemoveTrainingRaces(profile, 7, 2);
        StartRun(c.raceType, {29000, 59000, 91000}, 91000);
        live->cameraMode = 1;
        Stop({30000, 60000, 90000}, 90000, RaceData::Finished);
        EXPECT_EQ(TopName(), c.next);
        ASSERT_EQ(host.playStatistics.size(), 1u);
        EXPECT_EQ(host.playStatistics[0].finishes, 1);
        EXPECT_EQ(host.playStatistics[0].time, 90000);
        Fm3::String kept;
        EXPECT_EQ(ProfileConfig::GetTrainingRace(profile, 7, 2, kept), c.keptInProfile);
        EXPECT_EQ(live->GetFocusAvatar(), live->own);
        EXPECT_EQ(live->cameraMode, 0);
        EXPECT_EQ(live->GetHudLayout(), 4);
        EXPECT_EQ(DialogText(live->GetNameLine(), "name"), "Anna");
        EXPECT_EQ(DialogText(live->GetNameLine(), "time"), " 1:30.000");
        EXPECT_EQ(DialogText(live->GetGhostLine(), "name"), "Rival");
        EXPECT_EQ(DialogText(live->GetGhostLine(), "time"), "- 1.000");
        live->CloseHudElements();
        live.reset();
    }
}

TEST_F(LiveRacingTest, TheFinishComparisonIsAheadOfAGhostThatNeverGotThereWhateverItsFinalTime)
{
    struct Case
    {
        std::vector<int> ghostTimes;
        int ghostFinal;
        const char* text;
        bool ahead;
    } cases[] = {
        {{29000, 59000, 89000}, 89000, "+ 1.000", false},
        {{29000, 59000, 91000}, 91000, "- 1.000", true},
        // The ghost fell out after the first checkpoint at 40 s.
        {{29000}, 40000, "- 50.000", true},
        // It stopped later than the player finished: the player, who
        // finished, is ahead all the same.
        {{29000}, 95000, "- 5.000", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        StartRun(RaceLiveMode::Qualification, c.ghostTimes, c.ghostFinal);
        Stop({30000, 60000, 90000}, 90000, RaceData::Finished);
        Fm3::GuiDialog* line = live->GetGhostLine();
        EXPECT_EQ(DialogText(line, "time"), c.text);
        const Fm3::ColorRGBA expected = gui->ParseColor(Fm3::String(c.ahead ? "green" : "red"));
        for (const char* image : {"bg1", "bg2"})
        {
            const Fm3::ColorRGBA tint = Tint(line, image);
            EXPECT_EQ(tint.r, expected.r) << image;
            EXPECT_EQ(tint.g, expected.g) << image;
            EXPECT_EQ(tint.b, expected.b) << image;
        }
        live->CloseHudElements();
        live.reset();
    }

    // Times beyond the int32 range of a hostile ghost hold at its limits.
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(StateRaceLiveRacing::FinishDifference(90000, 0, lowest), lowest);
    EXPECT_EQ(StateRaceLiveRacing::FinishDifference(90000, lowest, 0), highest);
}

TEST_F(LiveRacingTest, LeavingTheRunShowsTheCursorAndHandsTheRaceAdsOn)
{
    StartRun(RaceLiveMode::Qualification);
    EXPECT_EQ(system.cursorVisible, 0);
    journal.clear();
    Key(KeyEscape);
    EXPECT_EQ(system.cursorVisible, 1);
    EXPECT_TRUE(Has("ads Reset"));
    EXPECT_TRUE(Has("StoreAdStatistics 7 0"));
}

TEST_F(LiveRacingTest, ANewBestPlaysTheFinishSound)
{
    host.soundFile = "finish.wav";
    struct Case
    {
        const char* name;
        int raceType;
        std::vector<int> ghostTimes;
        int finalTime;
        bool newBest;
    } cases[] = {
        // Online: below the own row's 65 s.
        {"online faster", RaceLiveMode::Qualification, {29000}, 64999, true},
        {"online as fast", RaceLiveMode::Qualification, {29000}, 65000, false},
        // Training: at most the kept run's final time, after the run was
        // kept when it was better.
        {"training faster", RaceLiveMode::Training, {29000, 59000, 95000}, 90000, true},
        {"training slower", RaceLiveMode::Training, {29000, 59000, 85000}, 90000, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartRun(c.raceType, c.ghostTimes, c.ghostTimes.back());
        ASSERT_NE(live->GetFinishChannel(), nullptr);
        Stop({30000, 60000, c.finalTime}, c.finalTime, RaceData::Finished);
        EXPECT_EQ(live->GetFinishChannel()->request == Fm3::Channel::RequestPlay, c.newBest);
        live->CloseHudElements();
        live.reset();
    }
}

// The pause menu and the disqualification of a live run: the commands and
// the run they count, the restart within or after the online window, the
// training ghost rows, and the 3 s the disqualified skier runs on.

#include "game/race/live/run/LiveRunSupport.h"

#include "game/physics/race/RaceStoppedEvent.h"
#include "game/race/live/StateRaceLiveDisqualified.h"
#include "game/race/live/StateRaceLivePaused.h"
#include "game/race/live/StateRaceLiveRacing.h"
#include "game/race/live/StateRaceLiveStarting.h"

using namespace LiveRunTesting;

namespace LivePauseTesting
{

// Brings a live run to the pause menu or the disqualification and checks where each command leads,
// what it counts and what it keeps. The helpers build on one another: a run is started through the
// real countdown, then Escape pauses it or a stop event disqualifies it. From there the tests
// press the dialog's buttons or set the clocks by hand, so no test waits in real time. Profile,
// host and journal outlive a single mode, so a test that runs several cases must clear what an
// earlier case left there.
class LivePauseTest : public LiveRunFixture
{
protected:
    // A run of that race type racing, the online window with that many
    // seconds left.
    void Racing(int raceType, double secondsLeft = 5000.0)
    {
        MakeMode(raceType);
        // A training mode keeps the most negative deadline it was made with; the other race types
        // get their window and the credit 77.
        if (raceType != RaceLiveMode::Training)
            live->SetOnlineDeadline(secondsLeft, 77);
        Enter<StateRaceLiveStarting>();
        // The countdown waits for this key, so one update with it held starts the race. The keys
        // are cleared afterwards so that accelerate is not still down in the states that follow.
        system.keysDown[AccelerateKey] = true;
        Top<StateRaceLiveStarting>()->Update(0.02);
        system.keysDown.clear();
        ASSERT_EQ(TopName(), "StateRaceLiveRacing");
        GuiFrame();
    }

    void Paused(int raceType, double secondsLeft = 5000.0)
    {
        Racing(raceType, secondsLeft);
        Key(KeyEscape);
        ASSERT_EQ(TopName(), "StateRaceLivePaused");
        GuiFrame();
    }

    void Disqualified(int raceType, double secondsLeft = 5000.0)
    {
        Racing(raceType, secondsLeft);
        RaceData* record = live->own->GetRecord();
        // The run is ended by hand: the record is marked as out first, then the mode receives the
        // stop event for it, as no physics here would bring about a disqualification.
        record->mStatus = RaceData::Out;
        RaceStoppedEvent stopped(live->own, *record);
        live->OnEvent(&stopped);
        ASSERT_EQ(TopName(), "StateRaceLiveDisqualified");
        GuiFrame();
    }
};

} // namespace LivePauseTesting

using namespace LivePauseTesting;

TEST_F(LivePauseTest, ThePauseMenuOpensWithoutASongAndEscapeOrResumeGoOnRacing)
{
    Paused(RaceLiveMode::Qualification);
    auto* dialog = dynamic_cast<Fm3::GuiDialog*>(Top<StateRaceLivePaused>()->GetDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(std::string(dialog->GetName().GetText()), "race_paused");
    EXPECT_EQ(DialogText(dialog, "song_name"), "");
    // The window of 5000 s from the clock's 1000 s would end at 6000, but the countdown looks at
    // most 660 s ahead: 1000 + 660 = 1660. The pause takes over that value.
    EXPECT_EQ(Top<StateRaceLivePaused>()->deadline, 1660);
    EXPECT_EQ(live->paused, 1);

    ASSERT_TRUE(Press("resume"));
    EXPECT_EQ(TopName(), "StateRaceLiveRacing");
    EXPECT_EQ(live->paused, 0);
    // Key sends a release by default, and it is the release of Escape that counts. The first one
    // opens the menu, the next one closes it.
    Key(KeyEscape);
    EXPECT_EQ(TopName(), "StateRaceLivePaused");
    Key(KeyEscape);
    EXPECT_EQ(TopName(), "StateRaceLiveRacing");
    // Resuming a run counts nothing.
    EXPECT_TRUE(host.playStatistics.empty());
}

TEST_F(LivePauseTest, ThePauseMenuShowsTheRunningTimeAndTheOnlineTimeOutAlreadyBelowOneSecond)
{
    Racing(RaceLiveMode::Qualification, 100.0);
    // The online time needs a layout that has its element, so layout 2 replaces the one the
    // countdown chose.
    live->CreateHudLayout(2, false);
    auto* onlineTime = dynamic_cast<Fm3::GuiDialog*>(live->mpOnlineTimeHud);
    ASSERT_NE(onlineTime, nullptr);
    Key(KeyEscape);
    auto* pause = Top<StateRaceLivePaused>();
    ASSERT_NE(pause, nullptr);
    // The update may change the text of the online time but not whether it is shown, so the state
    // before it is remembered.
    const bool shownBefore = !onlineTime->IsHidden();
    live->own->runTime = 12345;
    // The window ends at 1000 + 100 = 1100, so half a second is left, which already reads as timed
    // out.
    application.SetTime(1099.5);
    pause->Update(0.02);
    EXPECT_EQ(DialogText(onlineTime, "time"), "Timed out");
    EXPECT_EQ(!onlineTime->IsHidden(), shownBefore);
    EXPECT_EQ(DialogText(live->GetNameLine(), "time"), " 0:12.345");
    EXPECT_EQ(DialogText(live->GetNameLine(), "name"), "Anna");
    // No time-out here.
    EXPECT_EQ(TopName(), "StateRaceLivePaused");
}

TEST_F(LivePauseTest, LeavingThePausedRunCountsItAndGoesWhereTheCommandSays)
{
    struct Case
    {
        const char* command;
        int raceType;
        const char* next;
        bool kept;
    } cases[] = {
        {"replay", RaceLiveMode::Qualification, "StateRaceLiveReplay", false},
        {"game", RaceLiveMode::Qualification, "StateRaceLiveStartMenu", false},
        {"replay", RaceLiveMode::Training, "StateRaceLiveReplay", true},
        {"restart", RaceLiveMode::Training, "StateRaceLiveStarting", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.raceType));
        host.playStatistics.clear();
        // A run kept by an earlier case would otherwise be found again and pass for this one's.
        ProfileConfig::RemoveTrainingRaces(profile, 7, 2);
        Paused(c.raceType);
        // The run gets one checkpoint time but no finish: it counts as a play with 0 finishes, and
        // only training stores it in the profile.
        live->own->GetRecord()->mCheckpointTimes.Append(20000);
        ASSERT_TRUE(Press(c.command));
        EXPECT_EQ(TopName(), c.next);
        ASSERT_EQ(host.playStatistics.size(), 1u);
        EXPECT_EQ(host.playStatistics[0].finishes, 0);
        Fm3::String kept;
        EXPECT_EQ(ProfileConfig::GetTrainingRace(profile, 7, 2, kept), c.kept);
        live->CloseHudElements();
        live.reset();
    }
}

// The cases lie one second to either side of the limit; exactly 660 s is not covered.
TEST_F(LivePauseTest, AnOnlineRestartSkipsTheServerOnlyWithMoreThan660SecondsLeft)
{
    struct Case
    {
        bool disqualified;
        double secondsLeft;
        const char* next;
    } cases[] = {
        {false, 661.0, "StateRaceLiveStarting"},
        {false, 659.0, "StateRaceLiveNewGame"},
        {true, 661.0, "StateRaceLiveStarting"},
        {true, 659.0, "StateRaceLiveNewGame"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.disqualified ? "disqualified " : "paused ") +
                     std::to_string(c.secondsLeft));
        if (c.disqualified)
            Disqualified(RaceLiveMode::Qualification, c.secondsLeft);
        else
            Paused(RaceLiveMode::Qualification, c.secondsLeft);
        ASSERT_TRUE(Press("restart"));
        EXPECT_EQ(TopName(), c.next);
        // The countdown builds layout 1 anew, while the announcement to the server runs without a
        // layout.
        EXPECT_EQ(live->GetHudLayout(), c.next == std::string("StateRaceLiveStarting") ? 1 : 0);
        // The credit of the window is kept for the run.
        EXPECT_EQ(live->credit, 77);
        live->CloseHudElements();
        live.reset();
    }

    // Training restarts whatever the window says.
    Disqualified(RaceLiveMode::Training);
    ASSERT_TRUE(Press("restart"));
    EXPECT_EQ(TopName(), "StateRaceLiveStarting");
}

TEST_F(LivePauseTest, TheTrainingRestartRebuildsTheGhostRowsFromTheGhostProfileAndTheActiveOne)
{
    Profile* rival = profiles->Add(Fm3::String("Rival"));
    ASSERT_NE(rival, nullptr);
    // The nickname differs from the profile's name, so the row below proves which of the two is
    // shown.
    ProfileConfig::SetNickname(rival, u"Flash");
    ASSERT_TRUE(ProfileConfig::SetTrainingRace(
        rival, 7, 2, Fm3::String(LiveRunText(LiveRunRecord("Flash", 0, 2, {20000, 40000}, 58000)).c_str())));
    ProfileConfig::SetShowOwnGhost(profile, 0);
    ProfileConfig::SetGhostProfileName(profile, Fm3::String("Rival"));
    // The active profile's kept run is not finished: time 0.
    ASSERT_TRUE(ProfileConfig::SetTrainingRace(
        profile, 7, 2,
        Fm3::String(
            LiveRunText(LiveRunRecord("Anna", 0, 2, {20000, 40000, 60000}, 65000, RaceData::Out)).c_str())));
    // This run is given no checkpoint time, and the 65000 read at the end shows that the restart
    // left the stored run in place.
    Paused(RaceLiveMode::Training);
    ASSERT_TRUE(Press("restart"));
    ASSERT_EQ(live->ghostRows.GetQuantity(), 2);
    EXPECT_EQ(SystemDoubles::Narrow(live->ghostRows[0].name), "Flash");
    EXPECT_EQ(live->ghostRows[0].second, 58000);
    EXPECT_EQ(SystemDoubles::Narrow(live->ghostRows[1].name), "Anna");
    EXPECT_EQ(live->ghostRows[1].second, 0);
    // The countdown shows them: the own row in the name line.
    EXPECT_EQ(DialogText(live->GetNameLine(), "name"), "Anna");
    EXPECT_EQ(DialogText(live->GetGhostLine(), "name"), "Flash");
    EXPECT_EQ(DialogText(live->GetGhostLine(), "time"), " 0:58.000");

    // The result screen's variant takes the time whatever the status.
    const auto rows = StateRaceLivePaused::TrainingGhostRows(*live, true);
    // The same stored run gave 0 above because it is not finished.
    EXPECT_EQ(rows[1].second, 65000);
}

TEST_F(LivePauseTest, TheDisqualifiedSkierRunsOnForThreeSecondsUnderControlThenTheRacePauses)
{
    Disqualified(RaceLiveMode::Qualification);
    auto* state = Top<StateRaceLiveDisqualified>();
    auto* dialog = dynamic_cast<Fm3::GuiDialog*>(state->GetDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(std::string(dialog->GetName().GetText()), "race_disqualified");
    EXPECT_EQ(live->GetHudLayout(), 0);
    const double start = live->raceClock;
    EXPECT_DOUBLE_EQ(state->endTime, start + 3.0);

    // The brake goes down while the skier runs on.
    const int pollsBefore = live->polls;
    // Emptied so that the brake entry found below can only come from the next update.
    journal.clear();
    system.keysDown[live->GetKeyCode(RaceLiveMode::KeyBrake)] = true;
    // The race clock is moved by hand to just before the end: 2.99 s is still under 3, so this
    // update polls the keys once and passes the brake on.
    live->raceClock = start + 2.99;
    state->Update(0.02);
    EXPECT_EQ(live->polls, pollsBefore + 1);
    EXPECT_TRUE(Has("own input 3 1"));
    EXPECT_EQ(live->paused, 0);

    // The end itself belongs to the pause: at exactly 3.0 s the update stops the race and no
    // longer polls the keys.
    live->raceClock = start + 3.0;
    state->Update(0.02);
    EXPECT_EQ(live->paused, 1);
    EXPECT_EQ(live->polls, pollsBefore + 1);
    // Once paused nothing more happens.
    state->Update(0.02);
    EXPECT_EQ(live->polls, pollsBefore + 1);

    // The dialog still takes commands after the race has paused.
    ASSERT_TRUE(Press("replay"));
    EXPECT_EQ(TopName(), "StateRaceLiveReplay");
}

TEST_F(LivePauseTest, LeavingTheDisqualificationEarlyPausesTheRace)
{
    Disqualified(RaceLiveMode::Qualification);
    EXPECT_EQ(live->paused, 0);
    // Left on its own: the start menu that "game" opens resumes the race.
    StateRaceLiveDisqualified* state = Top<StateRaceLiveDisqualified>();
    ASSERT_NE(state, nullptr);
    // Leaving is called directly, well before the 3 s are over, so the pause checked next can only
    // come from it and not from the clock.
    state->Leave(nullptr);
    EXPECT_EQ(live->paused, 1);
    EXPECT_EQ(live->GetHudLayout(), 0);
}

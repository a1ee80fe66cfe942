// The states every race mode shares: racing after a countdown or a pause,
// the jump values of the followed racer, the replay's comparison racers,
// camera and focus keys, and the bad-performance screen.

#include "engine/foundation/LineCapture.h"
#include "game/race/RaceTestSupport.h"

#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/event/MouseEvent.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/record/RaceJumpEvent.h"
#include "game/race/states/StateRaceBadPerformance.h"
#include "game/race/states/StateRaceRacing.h"
#include "game/race/states/StateRaceReplay.h"
#include "game/race/states/StateRaceStarting.h"

#include <gtest/gtest.h>

using namespace RaceTesting;

namespace
{

// Each test puts racers or ghost factories into a TestRaceMode, enters a real race state with
// SetState, feeds it events through the mode's OnEvent and then reads the state's fields, the mode
// and the journal of recorded calls. What a state reads on entry, such as the focus racer, the
// ghosts, the video mode or the developer flag, has to be set before SetState. The two empty
// states serve as the state before or after the tested one, so that its entry and exit both run.
class TestCountdown : public StateRaceStarting
{
    FM3_DECLARE_TYPE
};
// The parent type matters: a previous state derived from StateRaceStarting makes the racing state
// begin afresh, while TestPause, derived from plain ModeState, does not.
FM3_IMPLEMENT_TYPE(TestCountdown, "TestCountdown", StateRaceStarting)

class TestPause : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
FM3_IMPLEMENT_TYPE(TestPause, "TestPause", Fm3::ModeState)

class RaceStatesTest : public ::testing::Test, public RaceFixtureBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        mode = std::make_unique<TestRaceMode>(&journal);
        // The raw pointers are kept only to read the states' fields later; the fixture never
        // deletes them.
        racing = new StateRaceRacing;
        replay = new StateRaceReplay;
        mode->RegisterState(racing);
        mode->RegisterState(replay);
        mode->RegisterState(new TestCountdown);
        mode->RegisterState(new TestPause);
        // With two distances, checkpoint 0 is an intermediate one and checkpoint 1 is the finish.
        // The replay test relies on this.
        mode->checkpointDistances.Append(300);
        mode->checkpointDistances.Append(900);
    }
    void TearDown() override
    {
        // The mode is null when the assertion at the top of SetUp failed, because TearDown still
        // runs then.
        if (mode)
            mode->Deactivate();
    }

    // A replay racer of a run recorded in recordedTime ms, at a track
    // position.
    void AddGhost(int recordedTime, double trackPosition)
    {
        // Only a factory is stored. It runs when the replay state builds its racers, hence the
        // capture by value: both arguments are gone by then.
        mode->ghosts.push_back([=](TestRaceMode* owner) {
            auto* racer = new FakeRacer(owner, "ghost" + std::to_string(recordedTime), nullptr);
            racer->SetRecorded(recordedTime);
            racer->trackPosition = trackPosition;
            return racer;
        });
    }
    // The cast is unchecked. It holds because AddRacer and the ghost factories put nothing but
    // FakeRacer objects into the mode.
    FakeRacer* Racer(int index) { return static_cast<FakeRacer*>(mode->GetAvatar(index)); }

    // A released key of the keyboard with that character.
    static Fm3::KeyEvent Key(char16_t character)
    {
        // The fourth argument 0 makes it a release; a press carries 1 there.
        return Fm3::KeyEvent(0, 56, character, 0, Fm3::MouseEvent(0.0f, 0.0f));
    }

    std::unique_ptr<TestRaceMode> mode;
    StateRaceRacing* racing = nullptr;
    StateRaceReplay* replay = nullptr;
};

} // namespace

TEST_F(RaceStatesTest, RacingKeepsTheCheckpointAfterAPauseAndStartsAfreshAfterACountdown)
{
    struct EntryCase
    {
        const char* what;
        const Fm3::Rtti* previous;
        int checkpoint;
    };
    const EntryCase cases[] = {
        {"from a pause", &TestPause::ClassType(), 1},
        {"from a countdown", &TestCountdown::ClassType(), -1},
    };
    for (const EntryCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        mode->SetState(c.previous);
        // Values a fresh start would have to wipe: after the pause 1 and 4200 must survive, after
        // the countdown they become -1 and 0.
        racing->lastCheckpoint = 1;
        racing->checkpointTime = 4200;
        racing->mpComparison = reinterpret_cast<Fm3::Avatar*>(this);
        mode->SetState(&StateRaceRacing::ClassType());
        EXPECT_EQ(racing->lastCheckpoint, c.checkpoint);
        EXPECT_EQ(racing->checkpointTime, c.checkpoint < 0 ? 0 : 4200);
        EXPECT_EQ(racing->mpComparison, nullptr);
        EXPECT_EQ(system.cursorVisible, 0);
        // Leaving the racing state must show the cursor again, whichever state comes next.
        mode->SetState(c.previous);
        EXPECT_EQ(system.cursorVisible, 1);
    }
}

TEST_F(RaceStatesTest, OnlyTheFollowedRacersJumpsReachTheJumpValues)
{
    FakeRacer* followed = mode->AddRacer("followed");
    FakeRacer* other = mode->AddRacer("other");
    // The focus is set before the state is entered, since entering is what fills mpFollowed.
    mode->SetFocusAvatar(followed);
    mode->SetState(&StateRaceRacing::ClassType());
    ASSERT_EQ(racing->mpFollowed, followed);
    EXPECT_EQ(racing->landing, 1);
    // The clock runs in seconds and landingTime in milliseconds. The fraction is cut off, not
    // rounded: 12.3456 s gives 12345, where rounding would give 12346.
    mode->raceClock = 12.3456;

    RaceJumpEvent otherTakeOff(other, false, 0.0);
    mode->OnEvent(&otherTakeOff);
    EXPECT_EQ(racing->landing, 1);
    EXPECT_EQ(racing->landingTime, 0);
    EXPECT_EQ(racing->jumpLength, 0.0);

    // The flag false means take-off and true means landing; the last argument is the length, which
    // counts on landing.
    RaceJumpEvent takeOff(followed, false, 0.0);
    mode->OnEvent(&takeOff);
    EXPECT_EQ(racing->landing, 0);
    EXPECT_EQ(racing->landingTime, 12345);
    RaceJumpEvent landing(followed, true, 17.5);
    mode->OnEvent(&landing);
    EXPECT_EQ(racing->landing, 1);
    EXPECT_EQ(racing->jumpLength, 17.5);
    // If the racer were not checked, this longer jump would replace 17.5 with 40.
    RaceJumpEvent otherLanding(other, true, 40.0);
    mode->OnEvent(&otherLanding);
    EXPECT_EQ(racing->jumpLength, 17.5);
}

TEST_F(RaceStatesTest, ReplayComparesWithTheLeaderUntilTheFirstFinishThenWithTheFastestRuns)
{
    // The order by time differs from the order on the track, so the test can tell whether a
    // comparison follows the recorded time or the position.
    AddGhost(50000, 100.0); // second fastest, leading
    AddGhost(40000, 80.0);  // fastest, runner-up
    AddGhost(60000, 60.0);
    mode->SetState(&StateRaceReplay::ClassType());
    ASSERT_EQ(mode->GetAvatarCount(), 3);
    EXPECT_EQ(journal.front(), "MenuMusic play");
    FakeRacer* leader = Racer(0);
    FakeRacer* fastest = Racer(1);
    FakeRacer* last = Racer(2);
    EXPECT_TRUE(leader->started && fastest->started && last->started);
    EXPECT_EQ(replay->mpFastest, fastest);
    EXPECT_EQ(replay->mpSecondFastest, leader);
    EXPECT_EQ(mode->GetFocusAvatar(), leader);
    EXPECT_EQ(mode->cameraMode, 0);
    EXPECT_EQ(mode->GetHudLayout(), 1);
    ASSERT_NE(replay->FindEntry(last), nullptr);
    // -1 stands for no checkpoint passed yet, as checkpoints count from 0.
    EXPECT_EQ(replay->FindEntry(last)->checkpoint, -1);

    // Before the first finish the leader (position 100) is compared with the runner-up (80), and
    // the others with the leader.
    EXPECT_EQ(replay->ComparisonRacer(leader), fastest);
    EXPECT_EQ(replay->ComparisonRacer(fastest), leader);
    EXPECT_EQ(replay->ComparisonRacer(last), leader);

    RaceCheckpointEvent first(0, last);
    // The entry takes its time from the racer's run time when the event arrives, so this is set
    // before OnEvent.
    last->runTime = 31000;
    mode->OnEvent(&first);
    const ReplayHudEntry* entry = replay->FindEntry(last);
    EXPECT_EQ(entry->checkpoint, 0);
    EXPECT_EQ(entry->mpComparison, leader);
    EXPECT_EQ(entry->layout, 3);
    EXPECT_EQ(entry->time, 31000);
    EXPECT_FALSE(replay->pairFixed);

    // The leader crosses the finish (the last checkpoint).
    RaceCheckpointEvent finish(1, leader);
    mode->OnEvent(&finish);
    EXPECT_TRUE(replay->pairFixed);
    // Checkpoint 1 is the last of two, so the entry gets layout 4 and is marked finished, unlike
    // layout 3 at checkpoint 0.
    EXPECT_EQ(replay->FindEntry(leader)->layout, 4);
    EXPECT_EQ(replay->FindEntry(leader)->finished, 1);
    // Now the recorded times decide: the 40000 run is compared with the 50000 run, and the others
    // with the 40000 run. For the first two racers the answer is the same as before; only the last
    // one's changes, from the leader to the fastest.
    EXPECT_EQ(replay->ComparisonRacer(fastest), leader);
    EXPECT_EQ(replay->ComparisonRacer(leader), fastest);
    EXPECT_EQ(replay->ComparisonRacer(last), fastest);

    // Equal times: the first of them stays the fastest.
    mode->ghosts.clear();
    AddGhost(40000, 0.0);
    AddGhost(40000, 0.0);
    // Restart builds new racers from the factories, so the earlier racer pointers are no longer
    // used and Racer() looks them up again.
    replay->Restart();
    EXPECT_EQ(replay->mpFastest, Racer(0));
    EXPECT_EQ(replay->mpSecondFastest, Racer(1));
    // Two racers compare with each other.
    EXPECT_EQ(replay->ComparisonRacer(Racer(0)), Racer(1));
}

TEST_F(RaceStatesTest, OutsideVideoModeTheCameraKeyCyclesThreeTypesAndDigitsDoNothing)
{
    AddGhost(40000, 0.0);
    AddGhost(50000, 0.0);
    host.keyCamera = 'c';
    mode->SetState(&StateRaceReplay::ClassType());
    FakeRacer* focus = Racer(0);
    ASSERT_EQ(mode->GetFocusAvatar(), focus);

    // In video mode this digit would ask for a racer; here it must change neither camera nor
    // focus.
    Fm3::KeyEvent three = Key(u'3');
    mode->OnEvent(&three);
    EXPECT_EQ(replay->cameraType, 0);
    EXPECT_EQ(mode->cameraMode, 0);
    EXPECT_EQ(mode->GetFocusAvatar(), focus);

    struct CameraStep
    {
        int type;
        int cameraMode;
        int chaseMode;
    };
    // Types 1 and 2 share camera mode 1 and differ in the chase mode. Type 0 leaves the chase mode
    // as it was, which is why the third step still expects 1, and the fourth step sets it back to
    // 0.
    const CameraStep steps[] = {{1, 1, 0}, {2, 1, 1}, {0, 0, 1}, {1, 1, 0}};
    for (const CameraStep& step : steps)
    {
        SCOPED_TRACE(step.type);
        Fm3::KeyEvent camera = Key(u'c');
        mode->OnEvent(&camera);
        EXPECT_EQ(replay->cameraType, step.type);
        EXPECT_EQ(mode->cameraMode, step.cameraMode);
        EXPECT_EQ(focus->chaseMode, step.chaseMode);
    }
    // A pressed key is not a release.
    Fm3::KeyEvent pressed(0, 56, u'c', 1, Fm3::MouseEvent(0.0f, 0.0f));
    // Had the press counted as well, the type would have moved on from 1 to 2.
    mode->OnEvent(&pressed);
    EXPECT_EQ(replay->cameraType, 1);
}

TEST_F(RaceStatesTest, InVideoModeDigitsChooseTheRacerAndWithShiftTheCamera)
{
    AddGhost(40000, 0.0);
    AddGhost(50000, 0.0);
    // Only racers 0 and 1 exist, so the stored focus 5 is out of range. The stored camera 2 is
    // valid and gives camera mode 1 with chase mode 1, as type 2 does in the cycle outside video
    // mode.
    host.videoFocus = 5;
    host.videoCamera = 2;
    mode->videoMode = 1;
    mode->SetState(&StateRaceReplay::ClassType());
    // A focus beyond the racers becomes 0 and is stored back.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "SetVideoFocus 0"), journal.end());
    EXPECT_EQ(mode->GetFocusAvatar(), Racer(0));
    EXPECT_EQ(mode->cameraMode, 1);
    EXPECT_EQ(Racer(0)->chaseMode, 1);
    // Entering the replay leaves layout 1, which shows the start and blocks the choice of a racer,
    // so another layout is needed before the digits work.
    mode->CreateHudLayout(2, false);

    // A digit picks the racer one below it: 5 means index 4, which does not exist, so the focus
    // stays; 2 means index 1.
    Fm3::KeyEvent five = Key(u'5');
    mode->OnEvent(&five);
    EXPECT_EQ(mode->GetFocusAvatar(), Racer(0)) << "no racer 4";
    Fm3::KeyEvent two = Key(u'2');
    mode->OnEvent(&two);
    EXPECT_EQ(mode->GetFocusAvatar(), Racer(1));
    EXPECT_EQ(Racer(1)->chaseMode, 1) << "the old focus racer's chase mode";
    // 0 steps to the next racer: from index 1 of two racers, 1 + 1 wraps to 0.
    Fm3::KeyEvent zero = Key(u'0');
    mode->OnEvent(&zero);
    EXPECT_EQ(mode->GetFocusAvatar(), Racer(0)) << "the next racer, wrapping";

    // Shift with a digit chooses the camera type.
    system.keysDown[1000 + 31] = true;
    // Shift uses the same offset for the camera: 5 gives type 4, which is camera mode 3.
    Fm3::KeyEvent shiftFive = Key(u'5');
    mode->OnEvent(&shiftFive);
    EXPECT_EQ(replay->cameraType, 4);
    EXPECT_EQ(mode->cameraMode, 3);
    Fm3::KeyEvent shiftFour = Key(u'4');
    mode->OnEvent(&shiftFour);
    EXPECT_EQ(mode->cameraMode, 2);
    EXPECT_EQ(system.cursorVisible, 0);
    EXPECT_EQ(mode->GetFocusAvatar(), Racer(0));

    // While the HUD shows the start, no racer is chosen.
    system.keysDown.clear();
    mode->CreateHudLayout(1, false);
    // The same event chose racer 1 earlier, so only the layout can hold it back now.
    mode->OnEvent(&two);
    EXPECT_EQ(mode->GetFocusAvatar(), Racer(0));
}

TEST_F(RaceStatesTest, AReplayWithoutRacersLogsAndThePanoramaCameraTakesOver)
{
    mode->mpPanoramaCamera = new Fm3::PerspectiveCamera;
    // The capture has to exist before the state is entered, because the line is logged during the
    // entry.
    LineCapture log;
    mode->SetState(&StateRaceReplay::ClassType());
    EXPECT_TRUE(mode->replaying) << "the modes show no online time meanwhile";
    EXPECT_TRUE(log.Contains("Error in Replay Restart: no focus Avatar!"));
    EXPECT_EQ(mode->GetFocusAvatar(), nullptr);
    Fm3::Vector3f view;
    EXPECT_EQ(mode->GetActiveCamera(view), mode->mpPanoramaCamera);
    // Leaving removes the racers unless they are kept as ghosts.
    AddGhost(40000, 0.0);
    // A racer must exist before the state is left, otherwise the count of 0 afterwards would prove
    // nothing.
    replay->Restart();
    EXPECT_EQ(mode->GetAvatarCount(), 1);
    mode->SetState(&TestPause::ClassType());
    EXPECT_FALSE(mode->replaying);
    EXPECT_EQ(mode->GetAvatarCount(), 0);
    EXPECT_EQ(journal.back(), "MenuMusic stop");
}

TEST_F(RaceStatesTest, BadPerformancePausesUnderItsDialogAndGoesBackToTheMenu)
{
    FakeRacer* racer = mode->AddRacer("a");
    int token = 0;
    // The dialog is just the address of a local int, good for comparing and passing on but not for
    // dereferencing.
    host.dialog = reinterpret_cast<Fm3::GuiElement*>(&token);
    // A layout other than 0 beforehand makes the change to 0 on entry visible.
    mode->CreateHudLayout(3, false);
    mode->SetState(&StateRaceBadPerformance::ClassType());
    EXPECT_EQ(mode->GetHudLayout(), 0);
    EXPECT_EQ(mode->paused, 1);
    EXPECT_TRUE(racer->soundsPaused);
    EXPECT_EQ(journal.back(), "CreateDialog race_badperformance 0 4 1");

    auto* state = static_cast<StateRaceBadPerformance*>(mode->GetStack()->GetTop());
    // The command is decided by the name the host reports, not by the element: the same dialog is
    // refused as "other" and accepted as "menu".
    host.commandName = "other";
    EXPECT_FALSE(state->OnCommand(host.dialog));
    host.commandName = "menu";
    EXPECT_TRUE(state->OnCommand(host.dialog));
    EXPECT_EQ(journal.back(), "SwitchToMenu");

    mode->ResumeRace();
    EXPECT_FALSE(racer->soundsPaused);
    EXPECT_EQ(racer->soundVolume, 0.6f);
    EXPECT_EQ(mode->paused, 0);
}

TEST_F(RaceStatesTest, ChoosingARacerSwitchesTheHudOnceItsCheckpointDisplayIsOld)
{
    AddGhost(40000, 0.0);
    AddGhost(50000, 0.0);
    mode->videoMode = 1;
    mode->SetState(&StateRaceReplay::ClassType());
    mode->CreateHudLayout(2, false);
    FakeRacer* second = Racer(1);
    RaceCheckpointEvent checkpoint(0, second);
    second->runTime = 1000;
    mode->OnEvent(&checkpoint);
    ASSERT_EQ(replay->FindEntry(second)->layout, 3);

    // Within 5 s of the checkpoint the display stays.
    second->runTime = 6000;
    // 6000 - 1000 = 5000 ms since the checkpoint, which still counts as recent. The focus changes
    // but the HUD does not.
    Fm3::KeyEvent two = Key(u'2');
    mode->OnEvent(&two);
    EXPECT_EQ(mode->GetFocusAvatar(), second);
    EXPECT_EQ(mode->GetHudLayout(), 2);
    EXPECT_EQ(replay->FindEntry(second)->layout, 3);

    // Later the racer's own line takes over.
    Fm3::KeyEvent one = Key(u'1');
    // The focus moves away first, so that the next 2 is a real change of racer; at 6001 - 1000 =
    // 5001 ms the limit is passed.
    mode->OnEvent(&one);
    second->runTime = 6001;
    mode->OnEvent(&two);
    EXPECT_EQ(mode->GetHudLayout(), 5);
    const ReplayHudEntry* entry = replay->FindEntry(second);
    EXPECT_EQ(entry->layout, 5);
    EXPECT_EQ(entry->time, 6001);
    // The racer's own line has no opponent, so the comparison and the pending checkpoint are
    // cleared with the layout change.
    EXPECT_EQ(entry->mpComparison, nullptr);
    EXPECT_EQ(entry->checkpointPending, 0);
}

TEST_F(RaceStatesTest, RacingInDeveloperModeShowsTheTrackPositionUntilItLeaves)
{
    int token = 0;
    host.dialog = reinterpret_cast<Fm3::GuiElement*>(&token);
    mode->SetState(&StateRaceRacing::ClassType());
    EXPECT_EQ(racing->mpTrackPos, nullptr);
    EXPECT_TRUE(journal.empty());
    // The state is left and entered again because the developer flag takes effect on entry.
    mode->SetState(&TestPause::ClassType());

    application.developer = true;
    mode->SetState(&StateRaceRacing::ClassType());
    // The whole journal can be compared because the first visit, without developer mode, recorded
    // nothing.
    EXPECT_EQ(journal, (Journal{"CreateDialog trackpos 0 -1 0"}));
    EXPECT_EQ(racing->mpTrackPos, host.dialog);
    mode->SetState(&TestPause::ClassType());
    EXPECT_EQ(journal.back(), "CloseElement");
    EXPECT_EQ(racing->mpTrackPos, nullptr);
    application.developer = false;
}

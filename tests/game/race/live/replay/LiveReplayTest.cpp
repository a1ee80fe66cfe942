// The replays of the live race: the run just driven replayed first before
// its ghosts, the replay dialog with pause and restart, the result list
// that ends a video with Escape cutting the wait short, and the race ads'
// values kept on leaving.

#include "game/race/live/run/LiveRunSupport.h"

#include "engine/foundation/LineCapture.h"
#include "engine/gui/widget/GuiButton.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/race/live/StateRaceLiveGetReplay.h"
#include "game/race/live/StateRaceLivePaused.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "game/race/live/StateRaceVideoStartMenu.h"

using namespace LiveRunTesting;

namespace LiveReplayTesting
{

class LiveReplayTest : public LiveRunFixture
{
protected:
    // A run of that race type against two ghosts, paused after the own
    // skier drove 41.250 s past one checkpoint.
    void PausedRun(int raceType)
    {
        MakeMode(raceType);
        if (raceType != RaceLiveMode::Training)
            live->SetOnlineDeadline(5000.0, 77);
        live->AddGhost(LiveRunRecord("Rival", raceType, 2, {30000, 60000, 83500}, 83500), false);
        live->AddGhost(LiveRunRecord("Third", raceType, 2, {31000, 62000, 95000}, 95000), false);
        Enter<StateRaceLiveStarting>();
        system.keysDown[AccelerateKey] = true;
        Top<StateRaceLiveStarting>()->Update(0.02);
        system.keysDown.clear();
        ASSERT_EQ(TopName(), "StateRaceLiveRacing");
        RaceData* driven = live->own->GetRecord();
        driven->mpPlayerData = live->player;
        driven->mTrackId = 7;
        driven->mWeatherId = 2;
        driven->mRaceType = raceType;
        driven->mCheckpointTimes.Append(20500);
        driven->mFinalTime = 41250;
        Key(KeyEscape);
        ASSERT_EQ(TopName(), "StateRaceLivePaused");
        GuiFrame();
    }

    // Two queued ghosts replayed in video mode, as the video start menu
    // starts them.
    void VideoReplay()
    {
        MakeMode(RaceLiveMode::Qualification);
        live->videoMode = 1;
        live->AddGhost(LiveRunRecord("Rival", 1, 2, {30000, 60000, 83500}, 83500), false);
        live->AddGhost(LiveRunRecord("Third", 1, 2, {31000, 62000, 95000}, 95000), false);
        Enter<StateRaceVideoStartMenu>();
        Enter<StateRaceLiveReplay>();
        ASSERT_NE(Replay(), nullptr);
        GuiFrame();
    }

    StateRaceLiveReplay* Replay() const { return Top<StateRaceLiveReplay>(); }
    // The message boxes on the GUI's stack that are not closing.
    int Boxes() const
    {
        int count = 0;
        for (int i = 0; i < gui->GetStackQuantity(); ++i)
        {
            Fm3::GuiDialog* dialog = gui->GetDialog(i);
            count += dialog && !dialog->IsClosing() && dialog->GetName() == Fm3::String("messagebox") ? 1 : 0;
        }
        return count;
    }
    Fm3::GuiDialog* ReplayDialog() const { return Replay() ? Replay()->GetReplayDialog() : nullptr; }

    Fm3::GuiButton* Button(const char* id) const
    {
        // The dialog itself is named "replay" too: its buttons are searched.
        Fm3::GuiDialog* dialog = ReplayDialog();
        Fm3::Array<Fm3::GuiElement*> buttons;
        if (dialog)
            dialog->CollectElements(Fm3::GuiButton::ClassType(), buttons);
        for (int i = 0; i < buttons.GetQuantity(); ++i)
        {
            if (buttons[i]->GetName() == Fm3::String(id))
                return static_cast<Fm3::GuiButton*>(buttons[i]);
        }
        return nullptr;
    }

    // The button of the replay dialog pressed.
    bool Command(const char* id)
    {
        Fm3::GuiButton* button = Button(id);
        if (!button)
            return false;
        Replay()->OnCommand(button);
        return true;
    }

    // The replayed run of the racer stopped.
    void Stopped(int racer)
    {
        Fm3::Avatar* avatar = live->GetAvatar(racer);
        ASSERT_NE(avatar, nullptr);
        RaceStoppedEvent stopped(avatar, *avatar->GetRecord());
        live->OnEvent(&stopped);
    }

    std::string RecordedName(int racer) const
    {
        Fm3::Avatar* avatar = live->GetAvatar(racer);
        const RaceData* run = avatar ? avatar->GetRecordedRecord() : nullptr;
        return run && run->mpPlayerData ? SystemDoubles::Narrow(run->mpPlayerData->mName) : "<none>";
    }
    int RecordedTime(int racer) const
    {
        Fm3::Avatar* avatar = live->GetAvatar(racer);
        const RaceData* run = avatar ? avatar->GetRecordedRecord() : nullptr;
        return run ? run->mFinalTime : -1;
    }
};

} // namespace LiveReplayTesting

using namespace LiveReplayTesting;

TEST_F(LiveReplayTest, AReplayAfterAPauseShowsTheDrivenRunFirstThenItsGhosts)
{
    for (int raceType : {RaceLiveMode::Training, RaceLiveMode::Qualification})
    {
        SCOPED_TRACE(raceType);
        PausedRun(raceType);
        RaceData* driven = live->own->GetRecord();
        // Its input, so that the replay drives it as it was driven.
        Fm3::Pointer<Fm3::KeyEventStream> input(new Fm3::KeyEventStream);
        input->AddKeyEvent(3, 4, true);
        input->AddKeyEvent(125, 4, false);
        driven->mpKeyEvents = input;
        const std::string drivenText = LiveRunText(driven);
        ASSERT_TRUE(Press("replay"));
        ASSERT_EQ(TopName(), "StateRaceLiveReplay");

        // A training run is driven alone (its ghost comes from the profile):
        // its run is the only one queued; else it goes before the ghosts.
        const bool training = raceType == RaceLiveMode::Training;
        ASSERT_EQ(live->GetAvatarCount(), training ? 1 : 3);
        EXPECT_EQ(RecordedName(0), "Anna");
        // The run driven so far, replayed from a copy of its record with its
        // time and checkpoints.
        const RaceData* replayed = live->GetAvatar(0)->GetRecordedRecord();
        EXPECT_NE(replayed, driven);
        EXPECT_EQ(RecordedTime(0), 41250);
        ASSERT_EQ(replayed->mCheckpointTimes.GetQuantity(), 1);
        EXPECT_EQ(replayed->mCheckpointTimes[0], 20500);
        EXPECT_EQ(LiveRunText(const_cast<RaceData*>(replayed)), drivenText);
        ASSERT_NE(replayed->mpKeyEvents, nullptr);
        EXPECT_NE(replayed->mpKeyEvents.Get(), input.Get());
        EXPECT_EQ(replayed->mpKeyEvents->GetKeyRecordCount(), 2);
        if (!training)
        {
            EXPECT_EQ(RecordedName(1), "Rival");
            EXPECT_EQ(RecordedTime(1), 83500);
            EXPECT_EQ(RecordedName(2), "Third");
            EXPECT_EQ(RecordedTime(2), 95000);
        }
        EXPECT_EQ(live->GetFocusAvatar(), live->GetAvatar(0));
        EXPECT_EQ(live->GetOwnSkier(), nullptr);
        EXPECT_EQ(Replay()->keepGhosts, 0);
        EXPECT_EQ(live->paused, 0);
        EXPECT_EQ(beep->request, Fm3::Channel::RequestPlay);

        // Outside a video the replay dialog opens, "pause" saying so.
        ASSERT_NE(ReplayDialog(), nullptr);
        EXPECT_EQ(std::string(ReplayDialog()->GetName().GetText()), "replay");
        EXPECT_EQ(DialogText(ReplayDialog(), "pause"), GuiText("replay_pause"));
        EXPECT_EQ(DialogText(ReplayDialog(), "replay"), GuiText("dialog_replay"));
        EXPECT_EQ(Replay()->resultTimer, -1.0);
        live->CloseHudElements();
        live.reset();
        GuiFrame();
    }
}

TEST_F(LiveReplayTest, WhereTheReplayComesFromDecidesWhetherItsRunsStayQueued)
{
    struct Case
    {
        const char* from;
        std::uint8_t keep;
    } cases[] = {
        {"StateRaceLiveGetReplay", 1},
        {"StateRaceVideoStartMenu", 1},
        {"StateRaceLiveStartMenu", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.from);
        MakeMode(RaceLiveMode::Qualification);
        // The previous state stood in by its registered instance, so that
        // its own entry does not run.
        Fm3::Pointer<Fm3::ModeState>* previous = live->GetStack()->GetRegistry().Find(Fm3::String(c.from));
        ASSERT_NE(previous, nullptr);
        live->AddGhost(LiveRunRecord("Rival", 1, 2, {30000, 60000, 83500}, 83500), false);
        auto* replay = dynamic_cast<StateRaceLiveReplay*>(
            live->GetStack()->GetRegistry().Find(Fm3::String("StateRaceLiveReplay"))->Get());
        ASSERT_NE(replay, nullptr);
        replay->keepGhosts = 7;
        replay->Enter(previous->Get());
        EXPECT_EQ(replay->keepGhosts, c.keep);
        ASSERT_EQ(live->GetAvatarCount(), 1);
        EXPECT_EQ(RecordedTime(0), 83500);
        replay->Leave(nullptr);
        // Kept runs are queued again for the next replay; else the racers go.
        EXPECT_EQ(live->GetGhostCount(), c.keep ? 1 : 0);
        EXPECT_EQ(live->GetAvatarCount(), c.keep ? 1 : 0);
        live->RemoveAllAvatars();
        live->ClearGhosts();
        live->CloseHudElements();
        live.reset();
        GuiFrame();
    }
}

TEST_F(LiveReplayTest, AfterARunWithoutARacerOrItsRecordNoReplayStarts)
{
    // No racer at all.
    MakeMode(RaceLiveMode::Training);
    {
        LineCapture log;
        Enter<StateRaceLiveReplay>();
        EXPECT_TRUE(log.Contains("Error in replay: no camera avatar"));
    }
    ASSERT_EQ(TopName(), "StateRaceLiveReplay");
    EXPECT_EQ(live->GetAvatarCount(), 0);
    EXPECT_EQ(ReplayDialog(), nullptr);
    // It still answers "game".
    Fm3::GuiDialog* dialog = gui->CreateDialog(Fm3::String("replay"), false, Fm3::String(), 0);
    ASSERT_NE(dialog, nullptr);
    Replay()->OnCommand(dialog->FindElementByName(Fm3::String("game")));
    gui->CloseDialog(dialog, -1);
    EXPECT_EQ(TopName(), "StateRaceLiveStartMenu");

    // A racer without its record of the run, straight after the run.
    live->CloseHudElements();
    live.reset();
    GuiFrame();
    MakeMode(RaceLiveMode::Training);
    struct Recordless : RunRacer
    {
        using RunRacer::RunRacer;
        void Forget() { ownRecord = nullptr; }
    };
    auto* racer = new Recordless(live.get(), "bare", &journal);
    racer->Forget();
    live->AddAvatar(racer);
    LineCapture log;
    Enter<StateRaceLiveReplay>();
    EXPECT_TRUE(log.Contains("Error in Replay: no live race data"));
    EXPECT_EQ(live->GetAvatar(0), racer);
    EXPECT_EQ(live->GetGhostCount(), 0);
}

TEST_F(LiveReplayTest, PauseAndReplayAfterTheEndRestartEveryRacerWithPauseEnabledAgain)
{
    PausedRun(RaceLiveMode::Qualification);
    ASSERT_TRUE(Press("replay"));
    GuiFrame();
    ASSERT_NE(ReplayDialog(), nullptr);

    // "pause" and Escape both toggle, the button saying what comes next.
    ASSERT_TRUE(Command("pause"));
    EXPECT_EQ(live->paused, 1);
    EXPECT_EQ(DialogText(ReplayDialog(), "pause"), GuiText("replay_play"));
    Key(KeyEscape);
    EXPECT_EQ(live->paused, 0);
    EXPECT_EQ(DialogText(ReplayDialog(), "pause"), GuiText("replay_pause"));
    Key(KeyEscape);
    EXPECT_EQ(live->paused, 1);
    ASSERT_TRUE(Command("pause"));
    EXPECT_EQ(live->paused, 0);

    // A ghost's stop changes nothing; the followed racer's disables
    // "pause", after which Escape does nothing.
    Stopped(1);
    EXPECT_FALSE(Button("pause")->IsDisabled());
    live->cameraMode = 2;
    system.cursorVisible = 0;
    Stopped(0);
    EXPECT_EQ(live->cameraMode, 0);
    EXPECT_EQ(system.cursorVisible, 1);
    EXPECT_TRUE(Button("pause")->IsDisabled());
    Key(KeyEscape);
    EXPECT_EQ(live->paused, 0);

    // "replay": the same three runs from the start, "pause" enabled.
    Fm3::Avatar* before = live->GetAvatar(0);
    journal.clear();
    ASSERT_TRUE(Command("replay"));
    ASSERT_EQ(live->GetAvatarCount(), 3);
    EXPECT_TRUE(Has("ghost0 deleted"));
    EXPECT_EQ(RecordedName(0), "Anna");
    EXPECT_EQ(RecordedTime(0), 41250);
    EXPECT_EQ(RecordedName(1), "Rival");
    EXPECT_EQ(RecordedName(2), "Third");
    EXPECT_NE(live->GetAvatar(0), before);
    EXPECT_EQ(live->GetAvatar(0)->GetFinalTime(), 0);
    EXPECT_FALSE(Button("pause")->IsDisabled());
    EXPECT_EQ(DialogText(ReplayDialog(), "pause"), GuiText("replay_pause"));
    EXPECT_EQ(live->GetHudLayout(), 1);
    Key(KeyEscape);
    EXPECT_EQ(live->paused, 1);
}

TEST_F(LiveReplayTest, GameResumesAndReturnsToTheStartMenuOfTheMode)
{
    PausedRun(RaceLiveMode::Qualification);
    ASSERT_TRUE(Press("replay"));
    ASSERT_TRUE(Command("pause"));
    ASSERT_TRUE(Command("game"));
    EXPECT_EQ(TopName(), "StateRaceLiveStartMenu");
    EXPECT_EQ(live->paused, 0);
    EXPECT_EQ(live->GetAvatarCount(), 0);
    live->CloseHudElements();
    live.reset();
    GuiFrame();

    // A video being recorded: the reopened dialog cannot restart it, and
    // leaving puts the sub-frames back to one.
    VideoReplay();
    live->recording = 1;
    live->subFrames = 4;
    Key(KeyEscape);
    ASSERT_NE(ReplayDialog(), nullptr);
    EXPECT_EQ(live->paused, 1);
    EXPECT_TRUE(Button("replay")->IsDisabled());
    EXPECT_EQ(DialogText(ReplayDialog(), "replay"), GuiText("dialog_restart"));
    ASSERT_TRUE(Command("game"));
    EXPECT_EQ(TopName(), "StateRaceVideoStartMenu");
    EXPECT_EQ(live->paused, 0);
    EXPECT_EQ(live->cameraMode, 1);
    EXPECT_EQ(live->subFrames, 1);
    live->recording = 0;
    // The video's runs stay queued for the video start menu.
    EXPECT_EQ(live->GetGhostCount(), 2);
}

// Watching a video's ghosts shows no buttons: a line at the left bottom
// tells that Escape brings them, and goes once they came (or the result
// list did).
TEST_F(LiveReplayTest, WatchingAVideoTellsThatEscapeShowsTheButtons)
{
    VideoReplay();
    Fm3::GuiDialog* hint = Replay()->GetHintDialog();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(std::string(hint->GetName().GetText()), "replay_hint");
    EXPECT_EQ(DialogText(hint, "message"), GuiText("replay_hint_message"));
    EXPECT_EQ(ReplayDialog(), nullptr);
    Key(KeyEscape);
    EXPECT_NE(ReplayDialog(), nullptr);
    EXPECT_EQ(Replay()->GetHintDialog(), nullptr);
    // It does not come back with the buttons' next toggle.
    Key(KeyEscape);
    Key(KeyEscape);
    EXPECT_EQ(Replay()->GetHintDialog(), nullptr);

    // Left unpressed, the line goes when the result list comes.
    VideoReplay();
    ASSERT_NE(Replay()->GetHintDialog(), nullptr);
    Stopped(0);
    Stopped(1);
    Replay()->Update(StateRaceLiveReplay::ResultDelay + 0.1);
    EXPECT_NE(Replay()->GetResultDialog(), nullptr);
    EXPECT_EQ(Replay()->GetHintDialog(), nullptr);
}

// The box that names the saved video, opened over the replay as the game
// opens its message boxes, closes with its button; the replay stays.
TEST_F(LiveReplayTest, TheBoxNamingTheSavedVideoClosesWithItsButton)
{
    VideoReplay();
    auto boxes = [this]()
    {
        int count = 0;
        for (int i = 0; i < gui->GetOpenDialogQuantity(); ++i)
            count += gui->GetDialog(i) && gui->GetDialog(i)->GetName() == Fm3::String("messagebox") ? 1 : 0;
        return count;
    };
    gui->SetAlias(Fm3::String("messagebox_message"), Fm3::String("message_video_saved"));
    Fm3::GuiDialog* box = gui->CreateDialog(Fm3::String("messagebox"), true, Fm3::String(), 4);
    ASSERT_NE(box, nullptr);
    GuiFrame();
    ASSERT_EQ(boxes(), 1);
    Fm3::GuiElement* okay = box->FindElementByName(Fm3::String("okay"));
    ASSERT_NE(okay, nullptr);
    EXPECT_TRUE(Replay()->OnCommand(okay));
    GuiFrame();
    EXPECT_EQ(boxes(), 0);
    ASSERT_NE(Replay(), nullptr);
    EXPECT_NE(Replay()->GetHintDialog(), nullptr);
}

// The same box closes from the keyboard, as every other box does: Return
// and Escape, pressed and released, over the result list that ends a
// video (its restart button focused) and over the running replay; the
// replay stays, neither paused nor sent on.
TEST_F(LiveReplayTest, TheBoxNamingTheSavedVideoClosesWithReturnAndEscape)
{
    struct Case
    {
        const char* name;
        int keyId;
        bool overResults;
    };
    const Case cases[] = {{"Return over the results", 17, true},
                          {"Escape over the results", KeyEscape, true},
                          {"keypad Enter over the replay", 54, false},
                          {"Escape over the replay", KeyEscape, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gui->CloseAllDialogs();
        VideoReplay();
        // The GUI's commands reach the replay as in the game.
        application.commandMode = live.get();
        if (c.overResults)
        {
            Stopped(0);
            Stopped(1);
            Replay()->Update(StateRaceLiveReplay::ResultDelay + 0.1);
            ASSERT_NE(Replay()->GetResultDialog(), nullptr);
        }
        gui->SetAlias(Fm3::String("messagebox_message"), Fm3::String("message_video_saved"));
        Fm3::GuiDialog* box = gui->CreateDialog(Fm3::String("messagebox"), true, Fm3::String(), 4);
        ASSERT_NE(box, nullptr);
        GuiFrame();
        ASSERT_EQ(Boxes(), 1);
        const int paused = live->paused;
        Key(c.keyId, 0, 1);
        Key(c.keyId, 0, 0);
        GuiFrame();
        EXPECT_EQ(Boxes(), 0);
        ASSERT_EQ(TopName(), "StateRaceLiveReplay");
        EXPECT_EQ(live->paused, paused);
        EXPECT_EQ(Replay()->GetResultDialog() != nullptr, c.overResults);
        application.commandMode = nullptr;
    }
}

TEST_F(LiveReplayTest, AVideoEndsInTheResultListAndEscapeDuringTheWaitShowsItAtOnce)
{
    VideoReplay();
    EXPECT_EQ(ReplayDialog(), nullptr);
    EXPECT_EQ(Replay()->keepGhosts, 1);
    ASSERT_EQ(live->GetAvatarCount(), 2);

    // The runs stop in reverse order: the list follows that order, 5 s
    // after the last.
    Stopped(1);
    EXPECT_EQ(Replay()->resultTimer, -1.0);
    Stopped(0);
    EXPECT_EQ(Replay()->resultTimer, StateRaceLiveReplay::ResultDelay);
    EXPECT_EQ(Replay()->stoppedCount, 0);
    ASSERT_EQ(live->ghostRows.GetQuantity(), 2);
    EXPECT_EQ(SystemDoubles::Narrow(live->ghostRows[0].name), "Third");
    EXPECT_EQ(live->ghostRows[0].second, 95000);
    EXPECT_EQ(SystemDoubles::Narrow(live->ghostRows[1].name), "Rival");

    Replay()->Update(1.0);
    EXPECT_EQ(Replay()->GetResultDialog(), nullptr);
    // Escape cuts the wait short and does nothing else.
    Key(KeyEscape);
    EXPECT_DOUBLE_EQ(Replay()->resultTimer, 0.001);
    EXPECT_EQ(live->paused, 0);
    EXPECT_EQ(ReplayDialog(), nullptr);
    Replay()->Update(0.01);
    GuiFrame();
    EXPECT_EQ(Replay()->resultTimer, -1.0);

    Fm3::GuiDialog* result = Replay()->GetResultDialog();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result->GetName().GetText()), "replay_result");
    EXPECT_EQ(DialogText(result, "title"), GuiText("race_result_video_title"));
    EXPECT_NE(GuiText("race_result_video_title"), GuiText("race_result_train_title"));
    EXPECT_EQ(DialogText(result, "rank0"), "1");
    EXPECT_EQ(DialogText(result, "name0"), "Third");
    EXPECT_EQ(DialogText(result, "time0"), SystemDoubles::Narrow(live->FormatTime(95000, 3)));
    EXPECT_EQ(DialogText(result, "rank1"), "2");
    EXPECT_EQ(DialogText(result, "name1"), "Rival");
    for (const char* id : {"rank2", "name2", "time2", "rank4", "name4", "time4"})
        EXPECT_EQ(DialogText(result, id), "") << id;
    EXPECT_EQ(live->GetHudLayout(), 4);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Replay()->FindEntry(live->GetAvatar(i))->layout, 4);
    // The replay dialog comes back with "pause" disabled, so Escape does
    // nothing now.
    ASSERT_NE(ReplayDialog(), nullptr);
    EXPECT_TRUE(Button("pause")->IsDisabled());
    EXPECT_FALSE(Button("replay")->IsDisabled());
    EXPECT_EQ(DialogText(ReplayDialog(), "replay"), GuiText("dialog_restart"));
    Key(KeyEscape);
    EXPECT_NE(ReplayDialog(), nullptr);
    EXPECT_EQ(live->paused, 0);

    // "replay" closes both dialogs and starts over; later Escape only
    // toggles the replay dialog and the pause.
    ASSERT_TRUE(Command("replay"));
    EXPECT_EQ(Replay()->GetResultDialog(), nullptr);
    EXPECT_EQ(ReplayDialog(), nullptr);
    ASSERT_EQ(live->GetAvatarCount(), 2);
    EXPECT_EQ(RecordedName(0), "Rival");
    EXPECT_EQ(RecordedName(1), "Third");
    Key(KeyEscape);
    ASSERT_NE(ReplayDialog(), nullptr);
    EXPECT_EQ(live->paused, 1);
    EXPECT_FALSE(Button("pause")->IsDisabled());
    Key(KeyEscape);
    EXPECT_EQ(ReplayDialog(), nullptr);
    EXPECT_EQ(live->paused, 0);
    // "pause" of the dialog resumes and closes it in a video.
    Key(KeyEscape);
    ASSERT_TRUE(Command("pause"));
    EXPECT_EQ(live->paused, 0);
    EXPECT_EQ(ReplayDialog(), nullptr);
    EXPECT_EQ(Replay()->GetResultDialog(), nullptr);
    EXPECT_EQ(Replay()->resultTimer, -1.0);
}

TEST_F(LiveReplayTest, LeavingAReplayKeepsTheAdValuesUnderTheReplayKeyAboutOnceInTen)
{
    struct Case
    {
        int raceType;
        double time;
        bool stored;
    } cases[] = {
        {RaceLiveMode::Qualification, 1000.0, true},
        {RaceLiveMode::Qualification, 1000.003, false},
        {RaceLiveMode::Training, 1000.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.raceType) + " " + std::to_string(c.time));
        PausedRun(c.raceType);
        ASSERT_TRUE(Press("replay"));
        application.SetTime(c.time);
        journal.clear();
        ASSERT_TRUE(Command("game"));
        EXPECT_EQ(Has("StoreAdStatistics 7 1"), c.stored);
        EXPECT_TRUE(Has("ads Reset"));
        EXPECT_EQ(Replay(), nullptr);
        application.SetTime(1000.0);
        live->CloseHudElements();
        live.reset();
        GuiFrame();
    }
}

/*
 * Plays back runs in the live race and, in video mode, follows several of them up to a list of
 * results. Enter arranges the ghost queue and then lets the shared replay start from it. Stopped
 * runs arrive in OnEvent, which in video mode gathers a row for each and starts resultTimer once
 * as many have stopped as there are avatars. Update counts that timer down, then opens the list
 * and ends the capture. The dialog pointers also serve as state: a null one means that dialog is
 * not open, so closing code must clear them.
 */
#include "game/race/live/StateRaceLiveReplay.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/StateRaceLiveGetReplay.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/race/live/StateRaceVideoStartMenu.h"
#include "game/settings/profile/ProfileConfig.h"

#include <initializer_list>
#include <string>

using Fm3::GuiDialog;
using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceLiveReplay, "StateRaceLiveReplay", StateRaceReplay)

namespace LiveReplayParts
{

constexpr int KeyEscape = 16;
// Link animation 4 flips a dialog in.
constexpr int FlipIn = 4;
// The rows of the result list.
constexpr int ResultRows = 5;

// Null without a current GUI system of this type, so callers test the result.
Fm3::GuiSystem* ReplayGui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

void ShowCursor(bool visible)
{
    if (Fm3::System* system = Fm3::System::Current())
        system->ShowCursor(visible ? 1 : 0);
}

// Gives null when there is no GUI or no dialog was created. The caller keeps the pointer and has
// to close the dialog itself.
GuiDialog* OpenAtLeftBottom(const char* name)
{
    Fm3::GuiSystem* gui = ReplayGui();
    GuiDialog* dialog = gui ? gui->CreateDialog(String(name), false, String(), FlipIn) : nullptr;
    if (dialog)
        dialog->SetPlacement(0, 2, 0.0f);
    return dialog;
}

Fm3::GuiButton* FindButton(GuiDialog* dialog, const char* id)
{
    return dialog ? dynamic_cast<Fm3::GuiButton*>(dialog->FindElementByName(String(id))) : nullptr;
}

// A modal box over the replay (the one naming the saved video): a shown
// modal dialog of the GUI, not closing, that is none of the replay's own.
// The GUI hands the keys to the dialogs above it and to it, never below.
bool BoxOnTop(Fm3::GuiSystem* gui, std::initializer_list<const Fm3::GuiElement*> own)
{
    // The search runs from the highest stack index down, for three dialogs 2, 1, 0. Without a GUI
    // it starts at -1 and the loop is never entered.
    for (int i = gui ? gui->GetStackQuantity() - 1 : -1; i >= 0; --i)
    {
        GuiDialog* dialog = gui->GetDialog(i);
        if (!dialog || dialog->IsClosing() || dialog->IsHidden() || !dialog->IsModal())
            continue;
        for (const Fm3::GuiElement* element : own)
        {
            // The first shown modal dialog decides. If it is one of the replay's own, no foreign
            // box lies above it. Null entries in the list do no harm, as dialog is not null here.
            if (element == dialog)
                return false;
        }
        return true;
    }
    return false;
}

} // namespace LiveReplayParts

StateRaceLiveReplay::StateRaceLiveReplay() : mpResultDialog(nullptr), resultTimer(-1.0), entering(false)
{
}

RaceLiveMode* StateRaceLiveReplay::LiveMode() const
{
    return dynamic_cast<RaceLiveMode*>(GetMode());
}

// The dialog is kept in the shared replay's mpExtraElement, so the cast gives null when that is
// empty or holds another kind of element.
GuiDialog* StateRaceLiveReplay::GetReplayDialog() const
{
    return dynamic_cast<GuiDialog*>(mpExtraElement);
}

void StateRaceLiveReplay::Enter(Fm3::ModeState* previous)
{
    // Reset ahead of the early returns below, so that no countdown or dialog pointer of an earlier
    // replay is left on any path.
    resultTimer = -1.0;
    keepGhosts = 0;
    mpResultDialog = nullptr;
    RaceLiveMode* mode = LiveMode();
    if (!mode)
    {
        StateRaceReplay::Enter(previous);
        return;
    }
    // Three ways in: after the download or the video menu the queued ghosts are marked to be kept,
    // from the live start menu the queue is left alone with keepGhosts at 0, and from any other
    // state it is rebuilt around the run just driven.
    if (dynamic_cast<StateRaceLiveGetReplay*>(previous) || dynamic_cast<StateRaceVideoStartMenu*>(previous))
        keepGhosts = 1;
    else if (!dynamic_cast<StateRaceLiveStartMenu*>(previous))
    {
        // The run just driven, replayed first before its ghosts.
        Fm3::Avatar* driver = mode->GetAvatar(0);
        RaceData* driven = driver ? driver->GetRecord() : nullptr;
        // This leaves before ClearGhosts, so a missing avatar or record does not cost the ghosts
        // already queued.
        if (!driver || !driven)
        {
            Fm3::Log::Error(driver ? "Error in Replay: no live race data" : "Error in replay: no camera avatar");
            // The replay does not start; the state waits for a command.
            StateRaceWatcher::Enter(previous);
            mpExtraElement = nullptr;
            return;
        }
        mode->ClearGhosts();
        mode->QueueRecordedRuns(true);
        // The queue gets a copy, not the record that racer 0 holds.
        Fm3::Pointer<RaceData> copy(dynamic_cast<RaceData*>(driven->Copy().Get()));
        // The other runs are already queued at this point, so the driven run has to be put in
        // front of them; only an empty queue takes it by the plain AddGhost.
        if (mode->GetGhostCount() == 0)
            mode->AddGhost(copy, false);
        else
            mode->AddGhostFirst(copy);
    }

    // The shared entry restarts from the queue as it stands.
    entering = true;
    // While entering is set, Restart skips its own queueing and HUD layout, which would otherwise
    // run over the order just arranged.
    StateRaceReplay::Enter(previous);
    entering = false;

    // Outside video mode the buttons show at once. A watched video gets only the hint, and a
    // recorded one neither, which keeps both dialogs out of the picture.
    if (!mode->videoMode)
        OpenReplayDialog(false);
    else if (!mode->recording && !mpHintDialog)
        mpHintDialog = LiveReplayParts::OpenAtLeftBottom("replay_hint");
    mode->PlayStartBeep();
    // The capture is started last, after the shared entry and the dialogs are done. Without a host
    // the quality is asked for with a null profile.
    if (mode->recording)
    {
        RaceHost* host = RaceHost::Get();
        mode->StartVideoCapture(ProfileConfig::GetVideoQuality(host ? host->GetActiveProfile() : nullptr));
    }
}

void StateRaceLiveReplay::Leave(Fm3::ModeState* next)
{
    StateRaceReplay::Leave(next);
    RaceLiveMode* mode = LiveMode();
    if (mode && mode->recording)
        mode->StopVideoCapture();
    // Set back to 1 whether or not this replay was recorded.
    if (mode)
        mode->subFrames = 1;
    CloseReplayDialog();
    CloseHint();
    if (Fm3::GuiSystem* gui = LiveReplayParts::ReplayGui(); gui && mpResultDialog)
        gui->CloseDialog(mpResultDialog, -1);
    mpResultDialog = nullptr;
    if (mode)
        mode->StoreAdStatistics(1);
}

void StateRaceLiveReplay::Update(double frameTime)
{
    StateRaceReplay::Update(frameTime);
    RaceLiveMode* mode = LiveMode();
    if (!mode)
        return;
    mode->UpdateRadar();
    // Zero and below mean that nothing is pending, so the part after the countdown runs once per
    // countdown. With 0.010 s left, a frame of 0.016 s gives -0.006; the timer then goes to -1 and
    // the list opens.
    if (resultTimer <= 0.0)
        return;
    resultTimer -= frameTime;
    if (resultTimer > 0.0)
        return;
    resultTimer = -1.0;
    CloseHint();
    // Each avatar's HUD entry gets the same layout number as the layout created after the loop;
    // avatars without an entry are passed over.
    for (int i = 0; i < mode->GetAvatarCount(); ++i)
    {
        if (ReplayHudEntry* entry = FindEntry(mode->GetAvatar(i)))
            entry->layout = 4;
    }
    mode->CreateHudLayout(4, false);
    // The dialog may already be open because Escape was pressed during the countdown; it is then
    // kept as it is.
    if (!GetReplayDialog())
        OpenReplayDialog(true);
    // All runs have stopped, so there is nothing left to pause. The disabled button also makes
    // OnEscape return early until Restart enables it again.
    if (GuiDialog* dialog = GetReplayDialog())
    {
        dialog->FocusButton(String("restart"));
        dialog->DisableButton(String("pause"), true);
    }
    ShowResultList();
    // Nothing is drawn between: the recording ends before the list, and the
    // box that tells where the video went lies over it.
    mode->StopVideoCapture();
}

void StateRaceLiveReplay::ShowResultList()
{
    Fm3::GuiSystem* gui = LiveReplayParts::ReplayGui();
    RaceLiveMode* mode = LiveMode();
    if (!gui || !mode)
        return;
    // A list still open is closed first, as its pointer is about to be overwritten.
    if (mpResultDialog)
        gui->CloseDialog(mpResultDialog, -1);
    // The runs of the video, not a training run against the ghost.
    gui->SetAlias(String("replay_result_title"), String("race_result_video_title"));
    mpResultDialog = gui->CreateDialog(String("replay_result"), false, String(), LiveReplayParts::FlipIn);
    if (!mpResultDialog)
        return;
    mpResultDialog->SetPlacement(1, 1, 0.05f);
    const Fm3::Rtti& textType = Fm3::GuiText::ClassType();
    const Fm3::Array<Fm3::GhostListEntry>& rows = mode->ghostRows;
    // Element names count from 0 and ranks from 1. With three rows, rank0 to rank2 show 1 to 3 and
    // the elements ending in 3 and 4 are blanked; a sixth row would not be shown.
    for (int i = 0; i < LiveReplayParts::ResultRows; ++i)
    {
        const std::string digit = std::to_string(i);
        const String rank(("rank" + digit).c_str());
        const String name(("name" + digit).c_str());
        const String time(("time" + digit).c_str());
        if (i < rows.GetQuantity())
        {
            mpResultDialog->SetElementNumber(rank, i + 1, 0, textType, std::u16string());
            mpResultDialog->SetElementText(name, rows[i].name, textType);
            mpResultDialog->SetElementText(time, mode->FormatTime(rows[i].second, 3), textType);
        }
        else
        {
            mpResultDialog->SetElementText(rank, std::u16string(), textType);
            mpResultDialog->SetElementText(name, std::u16string(), textType);
            mpResultDialog->SetElementText(time, std::u16string(), textType);
        }
    }
}

void StateRaceLiveReplay::OnEvent(Fm3::Event* event)
{
    RaceLiveMode* mode = LiveMode();
    if (mode && event && event->IsKindOf(RaceStoppedEvent::ClassType()))
    {
        const auto& stopped = static_cast<const RaceStoppedEvent&>(*event);
        Fm3::Avatar* racer = stopped.mpRacer;
        Fm3::Log::Info("replayed run %d ended, status %d, final time %d", mode->IndexOfAvatar(racer),
                       static_cast<int>(stopped.mRunRecord.mStatus), stopped.mRunRecord.mFinalTime);
        // A null racer never counts as the focus, even when there is no focus avatar.
        const bool focus = racer && racer == mode->GetFocusAvatar();
        if (focus)
            mode->cameraMode = 0;
        LiveReplayParts::ShowCursor(true);
        if (mode->videoMode)
        {
            ++stoppedCount;
            Fm3::GhostListEntry row;
            // Name and time come from the recorded run, not from the record of this playback. A
            // racer without one still adds a default row and is counted, so the list does not wait
            // for it forever.
            const RaceData* recorded = racer ? racer->GetRecordedRecord() : nullptr;
            if (recorded)
            {
                if (recorded->mpPlayerData)
                    row.name = recorded->mpPlayerData->mName;
                row.second = recorded->mFinalTime;
            }
            results.Append(row);
            // With three avatars the third stop gets here. The count returns to 0 for the next
            // round, and the rows are handed to the mode, where ShowResultList reads them.
            if (stoppedCount == mode->GetAvatarCount())
            {
                stoppedCount = 0;
                mode->ghostRows = results;
                resultTimer = ResultDelay;
            }
        }
        else if (focus)
        {
            // Outside video mode the focused racer's stop alone switches the buttons over to
            // restarting; the other racers' stops leave them unchanged.
            if (GuiDialog* dialog = GetReplayDialog())
            {
                dialog->FocusButton(String("restart"));
                dialog->DisableButton(String("pause"), true);
            }
        }
        // Stop events end here and do not reach the shared replay's OnEvent.
        return;
    }
    if (mode && event && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        // The keys are the box's while one lies over the replay: Return and
        // Escape close it as they close every box, and none of them drives
        // the replay meanwhile.
        Fm3::GuiSystem* gui = LiveReplayParts::ReplayGui();
        if (LiveReplayParts::BoxOnTop(gui, {GetReplayDialog(), mpResultDialog, GetHintDialog()}))
        {
            // No null test is needed: BoxOnTop gives true only after finding a dialog in this GUI.
            gui->HandleEvent(event);
            return;
        }
        const auto& key = static_cast<const Fm3::KeyEvent&>(*event);
        if (key.device == 0 && key.state == 0 && key.keyId == LiveReplayParts::KeyEscape)
        {
            OnEscape(*mode);
            return;
        }
    }
    StateRaceReplay::OnEvent(event);
}

void StateRaceLiveReplay::OnEscape(RaceLiveMode& mode)
{
    // With the dialog open, Escape follows its pause button: missing or disabled, the key does
    // nothing. Without the dialog the key goes through.
    if (GuiDialog* dialog = GetReplayDialog())
    {
        Fm3::GuiButton* pause = LiveReplayParts::FindButton(dialog, "pause");
        if (!pause || pause->IsDisabled())
            return;
    }
    if (mode.videoMode)
    {
        // The value must stay above zero, because Update ignores a timer at 0. At 0.001 a frame of
        // 0.016 s brings it to -0.015, and the list opens in that Update.
        if (resultTimer >= 0.0)
        {
            // The result list comes at once.
            resultTimer = 0.001;
            return;
        }
        // In video mode Escape toggles the dialog together with the pause.
        if (GetReplayDialog())
            CloseReplayDialog();
        else
        {
            // The buttons the hint told of are there now.
            CloseHint();
            OpenReplayDialog(true);
            // While recording, the run being captured cannot be started over from this dialog.
            if (mode.recording)
                if (GuiDialog* dialog = GetReplayDialog())
                    dialog->DisableButton(String("replay"), true);
        }
        // The flag still holds the state before the switch below: not paused means the pause is
        // about to begin and the cursor is needed; paused means the replay goes on, and the cursor
        // is hidden in camera mode 2.
        if (!mode.paused)
            LiveReplayParts::ShowCursor(true);
        else if (mode.cameraMode == 2)
            LiveReplayParts::ShowCursor(false);
    }
    if (mode.paused)
        ResumeRace();
    else
        PauseRace();
}

bool StateRaceLiveReplay::OnCommand(Fm3::GuiElement* command)
{
    RaceLiveMode* mode = LiveMode();
    const String name = command ? command->GetName() : String();
    if (!mode)
        return StateRaceReplay::OnCommand(command);
    if (name == String("replay"))
    {
        if (Fm3::GuiSystem* gui = LiveReplayParts::ReplayGui(); gui && mpResultDialog)
            gui->CloseDialog(mpResultDialog, -1);
        mpResultDialog = nullptr;
        // A video goes on without the dialog; otherwise the dialog stays and its pause text is set
        // back, since the restarted replay is running.
        if (mode->videoMode && GetReplayDialog())
            CloseReplayDialog();
        else
            ShowPauseText("pause");
        Restart();
        return true;
    }
    if (name == String("pause"))
    {
        if (mode->paused)
        {
            ResumeRace();
            if (mode->videoMode)
                CloseReplayDialog();
        }
        else
            PauseRace();
        return true;
    }
    if (name == String("okay"))
    {
        // A box over the replay (the one naming the saved video) closes; the
        // replay's own dialogs stay.
        Fm3::GuiDialog* box = command->GetDialog();
        Fm3::GuiSystem* gui = LiveReplayParts::ReplayGui();
        if (box && gui && box != GetReplayDialog() && box != mpResultDialog && box != GetHintDialog())
            gui->CloseDialog(box, -1);
        return true;
    }
    if (name == String("game"))
    {
        // Resumed before the change of state, so that the pause does not outlast the replay.
        if (mode->paused)
            ResumeRace();
        if (mode->videoMode)
        {
            mode->cameraMode = 1;
            mode->SetState(&StateRaceVideoStartMenu::ClassType());
        }
        else
            mode->SetState(&StateRaceLiveStartMenu::ClassType());
        return true;
    }
    return StateRaceReplay::OnCommand(command);
}

void StateRaceLiveReplay::Restart()
{
    RaceMode* mode = GetRaceMode();
    // A restart by command queues the recorded runs again and returns to HUD layout 0 before the
    // shared restart; within Enter both are left out.
    if (mode && !entering)
    {
        mode->QueueRecordedRuns(false);
        mode->CreateHudLayout(0, false);
    }
    StateRaceReplay::Restart();
    // Undoes the disabling done when the runs stopped, which also lets Escape work again.
    if (GuiDialog* dialog = GetReplayDialog())
        dialog->DisableButton(String("pause"), false);
}

void StateRaceLiveReplay::OpenReplayDialog(bool sayRestart)
{
    // Closing first keeps a second call from leaving an open dialog that no pointer leads to.
    CloseReplayDialog();
    Fm3::GuiSystem* gui = LiveReplayParts::ReplayGui();
    if (gui && sayRestart)
        gui->SetAlias(String("replay_replay"), String("dialog_restart"));
    mpExtraElement = LiveReplayParts::OpenAtLeftBottom("replay");
}

void StateRaceLiveReplay::CloseHint()
{
    if (Fm3::GuiSystem* gui = LiveReplayParts::ReplayGui(); gui && mpHintDialog)
        gui->CloseDialog(mpHintDialog, -1);
    // Cleared even without a GUI, since Enter and OnEvent read this pointer as the sign of an open
    // hint.
    mpHintDialog = nullptr;
}

void StateRaceLiveReplay::CloseReplayDialog()
{
    if (Fm3::GuiSystem* gui = LiveReplayParts::ReplayGui(); gui && mpExtraElement)
        gui->CloseDialog(mpExtraElement, -1);
    mpExtraElement = nullptr;
}

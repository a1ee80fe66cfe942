/*
 * Plays two recorded runs back as ghosts under a dialog with replay, pause and leave commands.
 * Enter takes the two texts from the StateCashGetReplay it came from, decodes them into ghosts and
 * only then runs the shared replay entry. Update polls the camera key and steps the view on each
 * new press, while OnEvent keeps that key's events from the shared replay. A stop of the focus
 * racer disables the pause button, and the "replay" command enables it again.
 */
#include "game/race/cash/StateCashReplay.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/cash/CashDialogs.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/StateCashBadConnection.h"
#include "game/race/cash/StateCashGetReplay.h"
#include "game/race/cash/StateCashStartMenu.h"
#include "game/physics/record/RaceDataText.h"
#include "game/settings/profile/ProfileConfig.h"

using Fm3::String;

namespace CashReplayParts
{

// Link animation 4 flips a dialog in.
constexpr int FlipIn = 4;

Fm3::GuiSystem* ReplayGui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

} // namespace CashReplayParts

using namespace CashReplayParts;

FM3_IMPLEMENT_TYPE(StateCashReplay, "StateCashReplay", StateRaceReplay)

StateCashReplay::StateCashReplay() : cameraKey(0), cameraKeyDown(0), cameraStep(0), mpReplayDialog(nullptr)
{
}

CashMode* StateCashReplay::Cash() const
{
    return dynamic_cast<CashMode*>(GetMode());
}

void StateCashReplay::Enter(Fm3::ModeState* previous)
{
    // The dialog, the camera step and the ghosts are still in place, since Leave returned early
    // for the same state.
    if (dynamic_cast<StateCashBadConnection*>(previous))
        return;
    CashMode* mode = Cash();
    RaceHost* host = RaceHost::Get();
    cameraKey = ProfileConfig::GetKeyCamera(host ? host->GetActiveProfile() : nullptr);
    cameraKeyDown = 0;
    cameraStep = 0;
    keepGhosts = 0;
    mpReplayDialog = nullptr;
    if (mode)
    {
        // Old ghosts go first, whatever state came before. Coming from a state other than
        // StateCashGetReplay, none are added in their place.
        mode->ClearGhosts();
        // A text that does not decode gives no racer for its side.
        if (auto* fetch = dynamic_cast<StateCashGetReplay*>(previous))
        {
            for (const String* text : {&fetch->data0, &fetch->data1})
            {
                Fm3::Pointer<RaceData> run = RaceDataText::Decode(*text);
                if (run)
                    mode->AddGhost(run, false);
            }
        }
    }
    // Runs after the ghosts are added, so the shared entry already finds them in the mode.
    StateRaceReplay::Enter(previous);
    if (Fm3::GuiSystem* gui = ReplayGui())
    {
        mpReplayDialog = gui->CreateDialog(String("replay"), false, String(), FlipIn);
        if (mpReplayDialog)
            mpReplayDialog->SetPlacement(0, 2, 0.0f);
    }
    if (mode)
        mode->PlayStartBeep();
}

void StateCashReplay::Leave(Fm3::ModeState* next)
{
    if (dynamic_cast<StateCashBadConnection*>(next))
        return;
    if (Fm3::GuiSystem* gui = ReplayGui(); gui && mpReplayDialog)
        gui->CloseDialog(mpReplayDialog, -1);
    // Cleared even without a GUI system; OnEvent and OnCommand test this pointer before they use
    // the dialog.
    mpReplayDialog = nullptr;
    StateRaceReplay::Leave(next);
}

void StateCashReplay::Update(double frameTime)
{
    StateRaceReplay::Update(frameTime);
    CashMode* mode = Cash();
    if (!mode)
        return;
    mode->UpdateRadar();
    Fm3::System* system = Fm3::System::Current();
    const std::uint8_t down = system && system->IsKeyDown(cameraKey) ? 1 : 0;
    // Steps on the change from up to down, so holding the key over many frames counts once. The
    // step wraps: 0, 1, 2, then 0 again.
    if (down && !cameraKeyDown)
    {
        cameraStep = (cameraStep + 1) % 3;
        ApplyCameraStep();
    }
    cameraKeyDown = down;
}

void StateCashReplay::ApplyCameraStep()
{
    CashMode* mode = Cash();
    if (!mode)
        return;
    Fm3::Avatar* focus = mode->GetFocusAvatar();
    mode->SetFocusAvatar(focus);
    // Step 0 gives mode 0, steps 1 and 2 give mode 1. The focus racer then gets cameraStep - 1, so
    // step 2 sets its own camera mode to 1. Without a focus racer just the mode's value changes.
    mode->cameraMode = cameraStep == 0 ? 0 : 1;
    if (focus && cameraStep > 0)
        focus->SetCameraMode(cameraStep - 1);
}

void StateCashReplay::OnEvent(Fm3::Event* event)
{
    CashMode* mode = Cash();
    if (CashRaceRules::TakeServerEvent(mode, event))
        return;
    if (mode && event && event->IsKindOf(RaceStoppedEvent::ClassType()))
    {
        const auto& stopped = static_cast<const RaceStoppedEvent&>(*event);
        // Acts on the focus racer's stop alone, but the return below ends the other racer's stop
        // event here too: with a cash mode present, the shared replay sees neither.
        if (stopped.mpRacer && stopped.mpRacer == mode->GetFocusAvatar() && mpReplayDialog)
        {
            mpReplayDialog->FocusButton(String("replay"));
            mpReplayDialog->DisableButton(String("pause"), true);
        }
        return;
    }
    if (mode && CashRaceRules::IsEscape(event))
    {
        // Escape pauses in place and does not change the state; pressing it again does not resume,
        // which is left to the "pause" command.
        PauseRace();
        return;
    }
    // The camera key is polled in the update: its events must not step the
    // shared replay's camera as well.
    if (event && event->IsKindOf(Fm3::KeyEvent::ClassType()) &&
        static_cast<const Fm3::KeyEvent&>(*event).GetKeyCode() == cameraKey)
    {
        // Goes one level past StateRaceReplay, so its handling is skipped while the watcher's
        // still runs.
        StateRaceWatcher::OnEvent(event);
        return;
    }
    StateRaceReplay::OnEvent(event);
}

bool StateCashReplay::OnCommand(Fm3::GuiElement* command)
{
    CashMode* mode = Cash();
    const String name = command ? command->GetName() : String();
    if (!mode)
        return StateRaceReplay::OnCommand(command);
    if (name == String("replay"))
    {
        // The recorded runs are queued and the HUD rebuilt before the restart. The pause button is
        // enabled again at the end because the focus racer's stop had disabled it.
        mode->QueueRecordedRuns(false);
        mode->CreateHudLayout(0, false);
        Restart();
        ShowPauseText("pause");
        if (mpReplayDialog)
            mpReplayDialog->DisableButton(String("pause"), false);
        return true;
    }
    if (name == String("pause"))
    {
        if (mode->paused)
            ResumeRace();
        else
            PauseRace();
        return true;
    }
    if (name == String("game"))
    {
        // Resumed before the state changes, so the pause is not carried into the lobby.
        if (mode->paused)
            ResumeRace();
        mode->SetState(&StateCashStartMenu::ClassType());
        return true;
    }
    return StateRaceReplay::OnCommand(command);
}

void StateCashReplay::SetText(const Fm3::String& element, const Fm3::String& textId)
{
    // This and the three methods below forward to CashDialogs, because the class derives from
    // StateRaceReplay and does not inherit these operations from CashModeState.
    CashDialogs::SetText(element, textId);
}

void StateCashReplay::SetTextDirect(const Fm3::String& element, const std::u16string& text)
{
    CashDialogs::SetTextDirect(element, text);
}

void StateCashReplay::ShowDialog(const Fm3::String& name, bool modal)
{
    CashDialogs::ShowDialog(*this, name, modal);
}

void StateCashReplay::CloseDialog()
{
    CashDialogs::CloseDialog(*this);
}

/*
 * Keeps a disqualified run going until a deadline on the race clock, then pauses it. Enter sets
 * the deadline and opens the dialog, Update polls the keys until the deadline has come, and
 * OnCommand picks the state that follows. Leave makes the same pause when a command ends this
 * state early; the mode's paused flag tells both whether there is still a race to pause.
 */
#include "game/race/live/StateRaceLiveDisqualified.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/system/System.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/StateRaceLiveNewGame.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/race/live/StateRaceLiveStarting.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceLiveDisqualified, "StateRaceLiveDisqualified", Fm3::ModeState)

StateRaceLiveDisqualified::StateRaceLiveDisqualified() : endTime(0.0)
{
}

void StateRaceLiveDisqualified::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    // The deadline is a point on the race clock, not a countdown of frame time: entered at 42.5
    // the run goes on to 45.5.
    endTime = (mode ? mode->raceClock : 0.0) + RunOnTime;
    auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
    Fm3::GuiDialog* dialog =
        gui ? gui->CreateDialog(String("race_disqualified"), false, String(), 4) : nullptr;
    mpDialog = dialog;
    if (dialog)
        dialog->SetPlacement(1, 0, 0.15f);
}

void StateRaceLiveDisqualified::Leave(Fm3::ModeState* next)
{
    ModeState::Leave(next);
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (mode && !mode->paused)
    {
        mode->CreateHudLayout(0, false);
        mode->PauseRace();
    }
}

void StateRaceLiveDisqualified::Update(double)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (!mode || mode->paused)
        return;
    if (mode->raceClock < endTime)
    {
        // This state has to poll the keys itself for the skier to stay under control; after the
        // deadline it no longer does.
        mode->PollKeys();
        return;
    }
    mode->CreateHudLayout(0, false);
    mode->PauseRace();
}

bool StateRaceLiveDisqualified::OnCommand(Fm3::GuiElement* command)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    const String name = command ? command->GetName() : String();
    if (!mode)
        return ModeState::OnCommand(command);
    if (name == String("replay"))
    {
        mode->CreateHudLayout(0, false);
        mode->SetState(&StateRaceLiveReplay::ClassType());
        return true;
    }
    if (name == String("restart"))
    {
        mode->CreateHudLayout(0, false);
        // An online restart needs RestartTimeLeft still available, otherwise the player is sent to
        // the new game state. Offline the time is not asked for.
        if (!mode->IsOnline() || mode->HasOnlineTimeLeft(RaceLiveMode::RestartTimeLeft))
            mode->SetState(&StateRaceLiveStarting::ClassType());
        else
            mode->SetState(&StateRaceLiveNewGame::ClassType());
        return true;
    }
    if (name == String("game"))
    {
        mode->SetState(&StateRaceLiveStartMenu::ClassType());
        return true;
    }
    // Commands with other names, like a command without a live mode above, are left to the base
    // class.
    return ModeState::OnCommand(command);
}

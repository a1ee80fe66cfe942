/*
 * Stops a race behind a dialog: entering takes the race HUD away, pauses the race and opens the
 * dialog through the host. The dialog's "menu" command then leaves for the menu mode. Without a
 * race mode or a host the matching step is skipped.
 */
#include "game/race/states/StateRaceBadPerformance.h"

#include "game/race/app/RaceHost.h"
#include "game/race/core/RaceMode.h"

FM3_IMPLEMENT_TYPE(StateRaceBadPerformance, "StateRaceBadPerformance", Fm3::ModeState)

void StateRaceBadPerformance::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    RaceMode* mode = dynamic_cast<RaceMode*>(GetMode());
    if (mode)
    {
        mode->CreateHudLayout(0, false);
        mode->PauseRace();
    }
    RaceHost* host = RaceHost::Get();
    if (host)
        mpDialog = host->CreateDialog(Fm3::String("race_badperformance"), false, 4, true);
}

bool StateRaceBadPerformance::OnCommand(Fm3::GuiElement* command)
{
    RaceHost* host = RaceHost::Get();
    if (host && host->GetCommandName(command) == Fm3::String("menu"))
    {
        host->SwitchToMenu();
        return true;
    }
    return ModeState::OnCommand(command);
}

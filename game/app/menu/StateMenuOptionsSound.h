#pragma once

#include "game/app/menu/StateMenuMode.h"

// The sound volumes; the page (dialog kind "optionssoundmenu") writes them
// to the profile, the state lets the menu music follow the music volume.
// Every command it sees goes on to the mode's command handler as well.
class StateMenuOptionsSound : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    void Enter(Fm3::ModeState* previous) override;
    // "back" returns to the options menu; "music" and "reset" set the menu
    // music to half the profile's music volume at once.
    bool OnCommand(Fm3::GuiElement* command) override;
};

#pragma once

#include "engine/runtime/mode/ModeState.h"

// The screen for a machine too slow for the race: the race pauses under the
// dialog "race_badperformance", whose "menu" goes back to the menu mode.
class StateRaceBadPerformance : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    // No HUD, the race paused, the dialog open and centred.
    void Enter(Fm3::ModeState* previous) override;
    // "menu" switches to the menu mode; anything else goes to the mode.
    bool OnCommand(Fm3::GuiElement* command) override;
};

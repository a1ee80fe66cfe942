#pragma once

#include "engine/runtime/mode/ModeState.h"

// The base of the countdowns before a run; the racing state tells a start
// from a resumed pause by it.
class StateRaceStarting : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    bool OnCommand(Fm3::GuiElement* command) override;
};

/*
 * Adds no handling of its own; commands pass on to ModeState.
 */
#include "game/race/states/StateRaceStarting.h"

FM3_IMPLEMENT_TYPE(StateRaceStarting, "StateRaceStarting", Fm3::ModeState)

bool StateRaceStarting::OnCommand(Fm3::GuiElement* command)
{
    return ModeState::OnCommand(command);
}

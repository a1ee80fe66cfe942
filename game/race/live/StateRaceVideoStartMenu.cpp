#include "game/race/live/StateRaceVideoStartMenu.h"

FM3_IMPLEMENT_TYPE(StateRaceVideoStartMenu, "StateRaceVideoStartMenu", Fm3::ModeState)

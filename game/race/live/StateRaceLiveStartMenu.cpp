#include "game/race/live/StateRaceLiveStartMenu.h"

FM3_IMPLEMENT_TYPE(StateRaceLiveStartMenu, "StateRaceLiveStartMenu", Fm3::ModeState)

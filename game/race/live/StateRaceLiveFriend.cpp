#include "game/race/live/StateRaceLiveFriend.h"

FM3_IMPLEMENT_TYPE(StateRaceLiveFriend, "StateRaceLiveFriend", Fm3::ModeState)

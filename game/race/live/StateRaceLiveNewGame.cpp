#include "game/race/live/StateRaceLiveNewGame.h"

FM3_IMPLEMENT_TYPE(StateRaceLiveNewGame, "StateRaceLiveNewGame", Fm3::ModeState)

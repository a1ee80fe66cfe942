#include "game/race/live/StateRaceLiveFinished.h"

FM3_IMPLEMENT_TYPE(StateRaceLiveFinished, "StateRaceLiveFinished", Fm3::ModeState)

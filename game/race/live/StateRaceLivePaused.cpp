#include "game/race/live/StateRaceLivePaused.h"

FM3_IMPLEMENT_TYPE(StateRaceLivePaused, "StateRaceLivePaused", Fm3::ModeState)

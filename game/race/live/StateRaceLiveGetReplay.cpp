#include "game/race/live/StateRaceLiveGetReplay.h"

FM3_IMPLEMENT_TYPE(StateRaceLiveGetReplay, "StateRaceLiveGetReplay", Fm3::ModeState)

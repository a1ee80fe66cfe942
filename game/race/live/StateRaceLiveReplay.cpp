#include "game/race/live/StateRaceLiveReplay.h"

FM3_IMPLEMENT_TYPE(StateRaceLiveReplay, "StateRaceLiveReplay", StateRaceReplay)

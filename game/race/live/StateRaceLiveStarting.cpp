#include "game/race/live/StateRaceLiveStarting.h"

FM3_IMPLEMENT_TYPE(StateRaceLiveStarting, "StateRaceLiveStarting", StateRaceStarting)

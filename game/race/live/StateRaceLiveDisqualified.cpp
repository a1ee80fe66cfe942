#include "game/race/live/StateRaceLiveDisqualified.h"

FM3_IMPLEMENT_TYPE(StateRaceLiveDisqualified, "StateRaceLiveDisqualified", Fm3::ModeState)

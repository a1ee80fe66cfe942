#include "game/race/live/StateRaceLiveSendGame.h"

FM3_IMPLEMENT_TYPE(StateRaceLiveSendGame, "StateRaceLiveSendGame", Fm3::ModeState)

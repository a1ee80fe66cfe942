#include "game/app/menu/StateMenuStartTournament.h"

FM3_IMPLEMENT_TYPE(StateMenuStartTournament, "StateMenuStartTournament", StateMenuMode)

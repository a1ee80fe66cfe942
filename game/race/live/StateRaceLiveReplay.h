#pragma once

#include "game/race/states/StateRaceReplay.h"

// A replay of the run just driven, a downloaded ghost or the kept training run.
class StateRaceLiveReplay : public StateRaceReplay
{
    FM3_DECLARE_TYPE
};

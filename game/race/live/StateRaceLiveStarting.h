#pragma once

#include "game/race/states/StateRaceStarting.h"

// The countdown before a live run.
class StateRaceLiveStarting : public StateRaceStarting
{
    FM3_DECLARE_TYPE
};

#pragma once

#include "game/race/states/StateRaceStarting.h"

// Waits for the player to push off against the opponent's run.
class StateCashStarting : public StateRaceStarting
{
    FM3_DECLARE_TYPE
};

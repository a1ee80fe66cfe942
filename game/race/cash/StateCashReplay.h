#pragma once

#include "game/race/states/StateRaceReplay.h"

// The replay of a cash race or of a past match.
class StateCashReplay : public StateRaceReplay
{
    FM3_DECLARE_TYPE
};

#pragma once

#include "game/race/cash/CashModeState.h"

// Fetches the two runs of a past match for its replay.
class StateCashGetReplay : public CashModeState
{
    FM3_DECLARE_TYPE
};

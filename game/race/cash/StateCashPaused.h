#pragma once

#include "game/race/cash/CashModeState.h"

// The paused cash race.
class StateCashPaused : public CashModeState
{
    FM3_DECLARE_TYPE
};

#pragma once

#include "game/race/cash/CashModeState.h"

// The result pages of a cash race.
class StateCashFinished : public CashModeState
{
    FM3_DECLARE_TYPE
};

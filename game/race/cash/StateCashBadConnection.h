#pragma once

#include "game/race/cash/CashModeState.h"

// The lost connection to the cash-game server: the race pauses until the player gives up or it is back.
class StateCashBadConnection : public CashModeState
{
    FM3_DECLARE_TYPE
};

#pragma once

#include "game/race/cash/CashModeState.h"

// Connects to the cash-game server and logs the player in.
class StateCashLogin : public CashModeState
{
    FM3_DECLARE_TYPE
};

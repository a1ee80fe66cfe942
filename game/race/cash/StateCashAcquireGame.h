#pragma once

#include "game/race/cash/CashModeState.h"

// Asks the cash-game server for a game, lets the player accept the opponent and confirms it.
class StateCashAcquireGame : public CashModeState
{
    FM3_DECLARE_TYPE
};

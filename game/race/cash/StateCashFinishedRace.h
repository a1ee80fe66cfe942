#pragma once

#include "game/race/cash/CashModeState.h"

// Sends the result of the own run to the cash-game server.
class StateCashFinishedRace : public CashModeState
{
    FM3_DECLARE_TYPE
};

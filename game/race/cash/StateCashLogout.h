#pragma once

#include "game/race/cash/CashModeState.h"

// Logs the player out and goes back to the menu.
class StateCashLogout : public CashModeState
{
    FM3_DECLARE_TYPE
};

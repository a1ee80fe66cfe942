#pragma once

#include "game/race/cash/CashModeState.h"

#include <cstdint>

// The cash mode's lobby: the skis, the account, the antes, the top times
// and the recent matches, and the help.
class StateCashStartMenu : public CashModeState
{
    FM3_DECLARE_TYPE

public:
    // Set by the cash mode when a lobby update arrived: the lobby redraws at
    // its next update.
    std::uint8_t refresh = 0;
};

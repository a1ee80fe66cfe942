#pragma once

#include "game/race/cashnet/CashCommand.h"

// A run-time type only: the server knows the command, the game never sends
// it.
class CashCmdValLogout : public CashCommand
{
    FM3_DECLARE_TYPE

public:
    CashCmdValLogout() = delete;
};

#pragma once

#include "game/race/cashnet/CashCommand.h"

// "logout": no parameters, no reply fields.
class CashCmdLogout : public CashCommand
{
    FM3_DECLARE_TYPE

public:
    explicit CashCmdLogout(Fm3::ModeState* owner);
    ~CashCmdLogout() override;
};

#pragma once

#include "game/race/cashnet/CashCommand.h"

// "vallogin": the validator's login for a track and weather, physics
// version 1. No reply fields.
class CashCmdValLogin : public CashCommand
{
    FM3_DECLARE_TYPE

public:
    static constexpr int PhysicsVersion = 1;

    CashCmdValLogin(Fm3::ModeState* owner, int trackId, int weatherId);
    ~CashCmdValLogin() override;
};

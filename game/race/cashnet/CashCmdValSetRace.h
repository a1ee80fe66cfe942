#pragma once

#include "game/race/cashnet/CashCommand.h"

// "valsetrace": the validator's verdict on the run (1 valid) with a comment.
// No reply fields.
class CashCmdValSetRace : public CashCommand
{
    FM3_DECLARE_TYPE

public:
    CashCmdValSetRace(Fm3::ModeState* owner, bool valid, const std::u16string& comment);
    ~CashCmdValSetRace() override;
};

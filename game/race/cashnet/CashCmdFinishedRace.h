#pragma once

#include "game/race/cashnet/CashCommand.h"

// "finishedrace": the own run's result (finished 0 or 1, time in
// milliseconds, crashes) and its race-data text. The reply's "message" is
// required.
class CashCmdFinishedRace : public CashCommand
{
    FM3_DECLARE_TYPE

public:
    CashCmdFinishedRace(Fm3::ModeState* owner, bool finished, int time, int crashes, const Fm3::String& data);
    ~CashCmdFinishedRace() override;

    bool ParseResponse() override;

    const std::u16string& GetMessage() const { return message; }

private:
    std::u16string message;
};

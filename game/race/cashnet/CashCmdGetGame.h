#pragma once

#include "game/race/cashnet/CashCommand.h"

// "getgame": the two runs of a match by its id; both race-data texts are
// required.
class CashCmdGetGame : public CashCommand
{
    FM3_DECLARE_TYPE

public:
    CashCmdGetGame(Fm3::ModeState* owner, const std::u16string& gameId);
    ~CashCmdGetGame() override;

    bool ParseResponse() override;

    const Fm3::String& GetData0() const { return data0; }
    const Fm3::String& GetData1() const { return data1; }

private:
    Fm3::String data0;
    Fm3::String data1;
};

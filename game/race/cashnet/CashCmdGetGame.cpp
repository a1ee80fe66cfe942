/*
 * Asks for a match by id and stores both runs from the reply.
 */
#include "game/race/cashnet/CashCmdGetGame.h"

FM3_IMPLEMENT_TYPE(CashCmdGetGame, "CashCmdGetGame", CashCommand)

CashCmdGetGame::CashCmdGetGame(Fm3::ModeState* owner, const std::u16string& gameId)
    : CashCommand(owner, "getgame")
{
    AddText("gameid", gameId);
}

CashCmdGetGame::~CashCmdGetGame() = default;

bool CashCmdGetGame::ParseResponse()
{
    const bool checked = CashCommand::ParseResponse();
    if (!checked || errorCode != 0)
        return checked;
    // A missing "data0" stops the reading, so "data1" is then not looked up.
    return ReadString("data0", data0) && ReadString("data1", data1);
}

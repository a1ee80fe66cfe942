/*
 * Sends a bare command and reads the confirmed match from the reply.
 */
#include "game/race/cashnet/CashCmdConfirmGame.h"

FM3_IMPLEMENT_TYPE(CashCmdConfirmGame, "CashCmdConfirmGame", CashCommand)

CashCmdConfirmGame::CashCmdConfirmGame(Fm3::ModeState* owner)
    : CashCommand(owner, "confirmgame"), hash(0), opponentBestTime(0), maxTime(0)
{
}

CashCmdConfirmGame::~CashCmdConfirmGame() = default;

bool CashCmdConfirmGame::ParseResponse()
{
    const bool checked = CashCommand::ParseResponse();
    if (!checked || errorCode != 0)
        return checked;
    if (!ReadInt("hash", hash) || !ReadInt("maxtime", maxTime))
        return false;
    // These results are ignored on purpose of the rule above: a reply without opponent fields
    // still passes, leaving empty texts and a best time of 0.
    ReadString("opponentdata", opponentData);
    ReadText("opponentnick", opponentNick);
    ReadInt("opponentbesttime", opponentBestTime);
    return true;
}

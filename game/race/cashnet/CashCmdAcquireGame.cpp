/*
 * Sends the three numbers of the acquire request and takes one text from a successful reply.
 */
#include "game/race/cashnet/CashCmdAcquireGame.h"

FM3_IMPLEMENT_TYPE(CashCmdAcquireGame, "CashCmdAcquireGame", CashCommand)

CashCmdAcquireGame::CashCmdAcquireGame(Fm3::ModeState* owner, int ante, int mode, int acquireId)
    : CashCommand(owner, "acquiregame")
{
    AddInt("ante", ante);
    AddInt("mode", mode);
    AddInt("acquireid", acquireId);
}

CashCmdAcquireGame::~CashCmdAcquireGame() = default;

bool CashCmdAcquireGame::ParseResponse()
{
    const bool checked = CashCommand::ParseResponse();
    // An error reply counts as accepted and returns true here, so the owner receives it with the
    // alternative unset.
    if (!checked || errorCode != 0)
        return checked;
    return ReadText("alternative", alternative);
}

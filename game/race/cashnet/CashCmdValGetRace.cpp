/*
 * Requests a run to validate and reads its three fields from the reply.
 */
#include "game/race/cashnet/CashCmdValGetRace.h"

FM3_IMPLEMENT_TYPE(CashCmdValGetRace, "CashCmdValGetRace", CashCommand)

CashCmdValGetRace::CashCmdValGetRace(Fm3::ModeState* owner)
    : CashCommand(owner, "valgetrace"), hash(0), bestTime(0)
{
}

CashCmdValGetRace::~CashCmdValGetRace() = default;

bool CashCmdValGetRace::ParseResponse()
{
    const bool checked = CashCommand::ParseResponse();
    if (!checked || errorCode != 0)
        return checked;
    // Each field is read even when one before it is missing.
    const bool hasHash = ReadInt("hash", hash);
    const bool hasData = ReadText("data", data);
    const bool hasBestTime = ReadInt("besttime", bestTime);
    // One missing field refuses the whole reply, although the fields that were found have already
    // been stored in their members.
    return hasHash && hasData && hasBestTime;
}

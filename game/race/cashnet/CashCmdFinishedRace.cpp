/*
 * Packs the run's result into the request and keeps the message of a successful reply.
 */
#include "game/race/cashnet/CashCmdFinishedRace.h"

FM3_IMPLEMENT_TYPE(CashCmdFinishedRace, "CashCmdFinishedRace", CashCommand)

CashCmdFinishedRace::CashCmdFinishedRace(Fm3::ModeState* owner, bool finished, int time, int crashes,
                                         const Fm3::String& data)
    : CashCommand(owner, "finishedrace")
{
    AddInt("finished", finished ? 1 : 0);
    AddInt("time", time);
    AddInt("crashes", crashes);
    AddString("data", data);
}

CashCmdFinishedRace::~CashCmdFinishedRace() = default;

bool CashCmdFinishedRace::ParseResponse()
{
    const bool checked = CashCommand::ParseResponse();
    // An error reply returns true without a message; a successful reply lacking the message
    // returns false, which makes the base class close the connection.
    if (!checked || errorCode != 0)
        return checked;
    return ReadText("message", message);
}

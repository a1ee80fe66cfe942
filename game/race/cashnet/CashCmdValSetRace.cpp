/*
 * Sends a validation verdict and its comment; the inherited check alone judges the reply.
 */
#include "game/race/cashnet/CashCmdValSetRace.h"

FM3_IMPLEMENT_TYPE(CashCmdValSetRace, "CashCmdValSetRace", CashCommand)

CashCmdValSetRace::CashCmdValSetRace(Fm3::ModeState* owner, bool valid, const std::u16string& comment)
    : CashCommand(owner, "valsetrace")
{
    AddInt("isvalid", valid ? 1 : 0);
    AddText("comment", comment);
}

CashCmdValSetRace::~CashCmdValSetRace() = default;

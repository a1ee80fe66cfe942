/*
 * Sends the command word alone and leaves the reply to the common check.
 */
#include "game/race/cashnet/CashCmdLogout.h"

FM3_IMPLEMENT_TYPE(CashCmdLogout, "CashCmdLogout", CashCommand)

CashCmdLogout::CashCmdLogout(Fm3::ModeState* owner) : CashCommand(owner, "logout")
{
}

CashCmdLogout::~CashCmdLogout() = default;

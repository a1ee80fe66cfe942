/*
 * Sends the validator's track, weather and physics version; the inherited check alone judges the
 * reply.
 */
#include "game/race/cashnet/CashCmdValLogin.h"

FM3_IMPLEMENT_TYPE(CashCmdValLogin, "CashCmdValLogin", CashCommand)

CashCmdValLogin::CashCmdValLogin(Fm3::ModeState* owner, int trackId, int weatherId)
    : CashCommand(owner, "vallogin")
{
    AddInt("trackid", trackId);
    AddInt("weatherid", weatherId);
    AddInt("physicsversion", PhysicsVersion);
}

CashCmdValLogin::~CashCmdValLogin() = default;

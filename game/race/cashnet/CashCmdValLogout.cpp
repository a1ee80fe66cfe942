/*
 * Registers the run-time type, with CashCommand as its base.
 */
#include "game/race/cashnet/CashCmdValLogout.h"

FM3_IMPLEMENT_TYPE(CashCmdValLogout, "CashCmdValLogout", CashCommand)

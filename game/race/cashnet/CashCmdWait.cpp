/*
 * Registers the run-time type, with CashCommand as its base.
 */
#include "game/race/cashnet/CashCmdWait.h"

FM3_IMPLEMENT_TYPE(CashCmdWait, "CashCmdWait", CashCommand)

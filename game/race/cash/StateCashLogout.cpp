#include "game/race/cash/StateCashLogout.h"

FM3_IMPLEMENT_TYPE(StateCashLogout, "StateCashLogout", CashModeState)

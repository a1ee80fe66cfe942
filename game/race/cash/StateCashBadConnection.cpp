#include "game/race/cash/StateCashBadConnection.h"

FM3_IMPLEMENT_TYPE(StateCashBadConnection, "StateCashBadConnection", CashModeState)

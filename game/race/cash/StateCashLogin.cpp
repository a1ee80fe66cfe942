#include "game/race/cash/StateCashLogin.h"

FM3_IMPLEMENT_TYPE(StateCashLogin, "StateCashLogin", CashModeState)

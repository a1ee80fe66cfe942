#include "game/race/cash/StateCashStartMenu.h"

FM3_IMPLEMENT_TYPE(StateCashStartMenu, "StateCashStartMenu", CashModeState)

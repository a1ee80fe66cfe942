#include "game/race/cash/StateCashGetReplay.h"

FM3_IMPLEMENT_TYPE(StateCashGetReplay, "StateCashGetReplay", CashModeState)

#include "game/race/cash/StateCashFinished.h"

FM3_IMPLEMENT_TYPE(StateCashFinished, "StateCashFinished", CashModeState)

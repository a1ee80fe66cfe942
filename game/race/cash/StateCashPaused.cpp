#include "game/race/cash/StateCashPaused.h"

FM3_IMPLEMENT_TYPE(StateCashPaused, "StateCashPaused", CashModeState)

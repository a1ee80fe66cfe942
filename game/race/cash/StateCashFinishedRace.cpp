#include "game/race/cash/StateCashFinishedRace.h"

FM3_IMPLEMENT_TYPE(StateCashFinishedRace, "StateCashFinishedRace", CashModeState)

#include "game/race/cash/StateCashAcquireGame.h"

FM3_IMPLEMENT_TYPE(StateCashAcquireGame, "StateCashAcquireGame", CashModeState)

#include "game/race/cash/CashModeState.h"

FM3_IMPLEMENT_TYPE(CashModeState, "CashModeState", Fm3::ModeState)

#include "game/race/cash/StateCashReplay.h"

FM3_IMPLEMENT_TYPE(StateCashReplay, "StateCashReplay", StateRaceReplay)

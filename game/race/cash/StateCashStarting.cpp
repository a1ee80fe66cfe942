#include "game/race/cash/StateCashStarting.h"

FM3_IMPLEMENT_TYPE(StateCashStarting, "StateCashStarting", StateRaceStarting)

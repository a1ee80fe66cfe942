#include "game/app/menu/StateMenuMode.h"

FM3_IMPLEMENT_TYPE(StateMenuMode, "StateMenuMode", Fm3::ModeState)

#include "game/app/menu/StateMenuOptions.h"

FM3_IMPLEMENT_TYPE(StateMenuOptions, "StateMenuOptions", StateMenuMode)

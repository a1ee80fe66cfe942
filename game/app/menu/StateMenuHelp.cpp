#include "game/app/menu/StateMenuHelp.h"

FM3_IMPLEMENT_TYPE(StateMenuHelp, "StateMenuHelp", StateMenuMode)

#include "game/app/menu/StateMenuExit.h"

FM3_IMPLEMENT_TYPE(StateMenuExit, "StateMenuExit", StateMenuMode)

#include "game/app/menu/StateMenuCredits.h"

FM3_IMPLEMENT_TYPE(StateMenuCredits, "StateMenuCredits", StateMenuMode)

#include "game/app/menu/StateMenuStartCash.h"

FM3_IMPLEMENT_TYPE(StateMenuStartCash, "StateMenuStartCash", StateMenuMode)

#include "game/app/menu/StateMenuEditData.h"

FM3_IMPLEMENT_TYPE(StateMenuEditData, "StateMenuEditData", StateMenuMode)

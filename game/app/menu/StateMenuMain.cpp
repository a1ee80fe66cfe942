#include "game/app/menu/StateMenuMain.h"

FM3_IMPLEMENT_TYPE(StateMenuMain, "StateMenuMain", StateMenuMode)

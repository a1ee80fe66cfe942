#include "game/app/menu/StateMenuOptionsControl.h"

FM3_IMPLEMENT_TYPE(StateMenuOptionsControl, "StateMenuOptionsControl", StateMenuMode)

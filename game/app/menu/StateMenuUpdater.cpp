#include "game/app/menu/StateMenuUpdater.h"

FM3_IMPLEMENT_TYPE(StateMenuUpdater, "StateMenuUpdater", StateMenuMode)

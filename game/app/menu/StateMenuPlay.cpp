#include "game/app/menu/StateMenuPlay.h"

FM3_IMPLEMENT_TYPE(StateMenuPlay, "StateMenuPlay", StateMenuMode)

#include "game/app/menu/StateMenuOptionsPlayer.h"

FM3_IMPLEMENT_TYPE(StateMenuOptionsPlayer, "StateMenuOptionsPlayer", StateMenuMode)

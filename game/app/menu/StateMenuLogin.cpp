#include "game/app/menu/StateMenuLogin.h"

FM3_IMPLEMENT_TYPE(StateMenuLogin, "StateMenuLogin", StateMenuMode)

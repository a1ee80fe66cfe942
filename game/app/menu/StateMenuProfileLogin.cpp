#include "game/app/menu/StateMenuProfileLogin.h"

FM3_IMPLEMENT_TYPE(StateMenuProfileLogin, "StateMenuProfileLogin", StateMenuMode)

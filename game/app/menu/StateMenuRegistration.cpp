#include "game/app/menu/StateMenuRegistration.h"

FM3_IMPLEMENT_TYPE(StateMenuRegistration, "StateMenuRegistration", StateMenuMode)

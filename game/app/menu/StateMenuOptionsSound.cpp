#include "game/app/menu/StateMenuOptionsSound.h"

FM3_IMPLEMENT_TYPE(StateMenuOptionsSound, "StateMenuOptionsSound", StateMenuMode)

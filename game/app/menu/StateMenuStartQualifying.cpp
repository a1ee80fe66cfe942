#include "game/app/menu/StateMenuStartQualifying.h"

FM3_IMPLEMENT_TYPE(StateMenuStartQualifying, "StateMenuStartQualifying", StateMenuMode)

#include "game/app/menu/StateMenuOptionsProfiles.h"

FM3_IMPLEMENT_TYPE(StateMenuOptionsProfiles, "StateMenuOptionsProfiles", StateMenuMode)

#include "game/app/menu/StateMenuTrackSelection.h"

FM3_IMPLEMENT_TYPE(StateMenuTrackSelection, "StateMenuTrackSelection", StateMenuMode)

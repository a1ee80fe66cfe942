#pragma once

#include "game/app/menu/StateMenuMode.h"

// The scrolling credits.
class StateMenuCredits : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

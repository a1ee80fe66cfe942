#pragma once

#include "game/app/menu/StateMenuMode.h"

// The exit screen with the exit banner.
class StateMenuExit : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

#pragma once

#include "game/app/menu/StateMenuMode.h"

// The main menu.
class StateMenuMain : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

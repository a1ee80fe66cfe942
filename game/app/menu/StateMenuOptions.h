#pragma once

#include "game/app/menu/StateMenuMode.h"

// The options menu.
class StateMenuOptions : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

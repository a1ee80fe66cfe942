#pragma once

#include "game/app/menu/StateMenuMode.h"

// The key bindings.
class StateMenuOptionsControl : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

#pragma once

#include "game/app/menu/StateMenuMode.h"

// The paged help.
class StateMenuHelp : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

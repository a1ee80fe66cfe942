#pragma once

#include "game/app/menu/StateMenuMode.h"

// The sound volumes.
class StateMenuOptionsSound : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

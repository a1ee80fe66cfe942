#pragma once

#include "game/app/menu/StateMenuMode.h"

// The skier's appearance with a 3-D preview; a stand-in until it is built.
class StateMenuOptionsPlayer : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

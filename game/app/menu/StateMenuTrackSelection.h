#pragma once

#include "game/app/menu/StateMenuMode.h"

// Track and weather for training and qualifying; a stand-in until it is built.
class StateMenuTrackSelection : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

#pragma once

#include "game/app/menu/StateMenuMode.h"

// The play menu: training, qualifying or tournament.
class StateMenuPlay : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

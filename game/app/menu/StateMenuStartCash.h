#pragma once

#include "game/app/menu/StateMenuMode.h"

// Checks the cash-game login over the game server connection; a stand-in until it is built.
class StateMenuStartCash : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

#pragma once

#include "game/app/menu/StateMenuMode.h"

// Nickname and password entry; a stand-in until it is built.
class StateMenuLogin : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

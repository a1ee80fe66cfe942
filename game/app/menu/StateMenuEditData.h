#pragma once

#include "game/app/menu/StateMenuMode.h"

// The password check before the account data are edited; a stand-in until it is built.
class StateMenuEditData : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

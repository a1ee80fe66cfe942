#pragma once

#include "game/app/menu/StateMenuMode.h"

// Verifies a newly added profile with the server; a stand-in until it is built.
class StateMenuProfileLogin : public StateMenuMode
{
    FM3_DECLARE_TYPE
};

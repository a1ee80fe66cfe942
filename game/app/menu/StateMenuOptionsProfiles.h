#pragma once

#include "game/app/menu/StateMenuMode.h"

// The profile list: select, add, edit, delete.
class StateMenuOptionsProfiles : public StateMenuMode
{
    FM3_DECLARE_TYPE
};
